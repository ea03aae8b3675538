// Writes the metadata images of the demo content:
//   vireo_metadata_images OUT_DIR FILE_NAME...
// one image per assembly file name, as OUT_DIR/<file name>.bytes.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/runtime/MetadataImage.h"

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: vireo_metadata_images OUT_DIR FILE_NAME...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    for (int i = 2; i < argc; ++i) {
        runtime::MetadataImage image;
        image.Flags = runtime::MetadataImage::SupersetFlag;
        image.AssemblyName = argv[i];
        // A stand-in body: the name repeated, so that each image differs.
        for (int k = 0; k < 16; ++k) image.Payload.insert(image.Payload.end(), image.AssemblyName.begin(), image.AssemblyName.end());
        const auto bytes = image.Write();
        std::ofstream file(out / (image.AssemblyName + ".bytes"), std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!file) {
            std::cerr << "cannot write " << (out / (image.AssemblyName + ".bytes")) << "\n";
            return 1;
        }
    }
    return 0;
}
