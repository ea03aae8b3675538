# Installation (cmake --install BUILD --prefix DIR): a relocatable layout and
# the CMake package "Vireo".
#
#   bin/vireo_launcher, bin/content_pack   finds lib/ and share/vireo/ relative to itself
#   lib/libkcp.so                          the native KCP library
#   share/vireo/content/, content.settings the packed default content and its root and key
#   include/..., lib/*.a                   the physics engine, the fixed-point library,
#   lib/cmake/Vireo/                       the KCP library and its binding
#
# A game uses the engine with find_package(Vireo) or add_subdirectory, and
# links the same names either way: Vireo::physics_dynamics (bodies, fixtures,
# the world, with collision and joints), Vireo::physics_rope, Vireo::transport
# (the binding), Vireo::kcp, Vireo::fixedpoint, Vireo::corelib. The targets
# require C++20 of their users; linking Vireo::transport is enough for a
# program to find libkcp.so. The package has a version (the project's):
# find_package(Vireo 0.1) takes any 0.1.x.
set(VIREO_CMAKEDIR ${VIREO_LIBDIR}/cmake/Vireo)

set(exported)
foreach(target corelib fixedpoint physics_common physics_collision physics_dynamics physics_joints physics_rope
               kcp transport)
  if(NOT TARGET ${target})
    continue()
  endif()
  list(APPEND exported ${target})
  add_library(Vireo::${target} ALIAS ${target})
  # The headers of the target's folder, at the same path below include/.
  get_target_property(folder ${target} SOURCE_DIR)
  file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${folder})
  install(DIRECTORY ${folder}/ DESTINATION include/${relative} FILES_MATCHING PATTERN "*.h")
endforeach()
install(TARGETS ${exported} EXPORT VireoTargets
  ARCHIVE DESTINATION ${VIREO_LIBDIR}
  LIBRARY DESTINATION ${VIREO_LIBDIR})
install(EXPORT VireoTargets NAMESPACE Vireo:: DESTINATION ${VIREO_CMAKEDIR})

include(CMakePackageConfigHelpers)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VireoConfig.cmake.in
  ${PROJECT_BINARY_DIR}/VireoConfig.cmake INSTALL_DESTINATION ${VIREO_CMAKEDIR})
# Before 1.0 a minor version may break what the one before offered.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/VireoConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/VireoConfig.cmake ${PROJECT_BINARY_DIR}/VireoConfigVersion.cmake
  DESTINATION ${VIREO_CMAKEDIR})

if(TARGET vireo_launcher)
  file(RELATIVE_PATH libraries_from_programs /${VIREO_BINDIR} /${VIREO_LIBDIR})
  set_target_properties(vireo_launcher PROPERTIES INSTALL_RPATH "$ORIGIN/${libraries_from_programs}")
  install(TARGETS vireo_launcher content_pack RUNTIME DESTINATION ${VIREO_BINDIR})
  install(DIRECTORY ${CMAKE_BINARY_DIR}/${VIREO_DATADIR}/ DESTINATION ${VIREO_DATADIR})
endif()
