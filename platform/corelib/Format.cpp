/*
 * Expands a format string in one pass from left to right, with arguments that are already text.
 * Inserted text is not scanned again, so braces inside an argument stay as they are.
 */
#include "platform/corelib/Format.h"

#include "platform/corelib/Exceptions.h"

namespace corelib {

std::string FormatArgs(std::string_view format, const std::string* args, std::size_t count) {
    std::string out;
    out.reserve(format.size() + 16 * count);
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '{') {
            if (i + 1 < format.size() && format[i + 1] == '{') {
                out += '{';
                ++i;
                continue;
            }
            std::size_t j = i + 1;
            std::size_t index = 0;
            bool digits = false;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9') {
                // Builds the index digit by digit: "{12}" gives 1, then 12.
                index = index * 10 + static_cast<std::size_t>(format[j] - '0');
                digits = true;
                ++j;
            }
            while (j < format.size() && format[j] != '}') ++j;
            // Fails on a missing number, a missing closing brace or an index past the list: with
            // two arguments "{1}" works and "{2}" throws.
            if (!digits || j >= format.size() || index >= count) {
                throw ArgumentException("Input string was not in a correct format.", "format");
            }
            out += args[index];
            // Stops on the closing brace; the loop's own step moves past it.
            i = j;
        } else if (c == '}') {
            // A single closing brace is accepted and gives the same output as a doubled one.
            if (i + 1 < format.size() && format[i + 1] == '}') ++i;
            out += '}';
        } else {
            out += c;
        }
    }
    return out;
}

} // namespace corelib
