# Build helpers shared by every folder.
#
# Each source folder is one static library named hb_<folder>. Its sources are
# found by glob (CONFIGURE_DEPENDS), so adding a file needs no CMake edit.
# All targets share one precompiled header per kind (library / test), so the
# expensive Qt headers are parsed twice per build, not once per target.

set(HB_WARNINGS -Wall -Wextra -Wno-unused-parameter)

# Common compile settings: every target links this, so PCH defines match.
add_library(hb_common INTERFACE)
target_link_libraries(hb_common INTERFACE Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Network Qt6::PrintSupport)
target_include_directories(hb_common INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_compile_options(hb_common INTERFACE ${HB_WARNINGS})
target_compile_definitions(hb_common INTERFACE QT_USE_QSTRINGBUILDER)

# One PCH host for libraries and programs. Tests get one per test folder (created by
# hb_qtest), because QtTest defines the test's source and build folders on the command line
# and a header precompiled with other values would be rejected.
file(WRITE ${CMAKE_BINARY_DIR}/hb_pch_dummy.cpp "// precompiled header host\n")
add_library(hb_pch OBJECT ${CMAKE_BINARY_DIR}/hb_pch_dummy.cpp)
target_link_libraries(hb_pch PUBLIC hb_common)
target_precompile_headers(hb_pch PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h)

# hb_folder_library(<name> [DEPS lib...] [EXCLUDE regex]) — library from every .cpp below this folder.
function(hb_folder_library name)
    cmake_parse_arguments(ARG "" "EXCLUDE" "DEPS" ${ARGN})
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
        ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    list(FILTER srcs EXCLUDE REGEX "(/fuzz/|/tools/|/main\\.cpp$)")
    if(ARG_EXCLUDE)
        list(FILTER srcs EXCLUDE REGEX "${ARG_EXCLUDE}")
    endif()
    set(has_cpp FALSE)
    foreach(s IN LISTS srcs)
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(has_cpp)
        add_library(${name} STATIC ${srcs})
        target_link_libraries(${name} PUBLIC hb_common ${ARG_DEPS})
        target_precompile_headers(${name} REUSE_FROM hb_pch)
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE hb_common ${ARG_DEPS})
    endif()
endfunction()

# hb_program(<name> SOURCES ... LIBS ...) — an executable in build/bin.
function(hb_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE hb_common ${ARG_LIBS})
    target_precompile_headers(${name} REUSE_FROM hb_pch)
endfunction()

# Integration tests share one throwaway PostgreSQL cluster per build tree (CTest fixture
# pg_cluster). It lives under the system temporary folder so that the unprivileged user
# the cluster runs as can reach it.
string(MD5 _hb_bdir_hash "${CMAKE_BINARY_DIR}")
string(SUBSTRING "${_hb_bdir_hash}" 0 10 _hb_bdir_hash)
set(HB_TEST_CLUSTER_DIR "/tmp/hb-test-${_hb_bdir_hash}" CACHE INTERNAL "")

# hb_qtest(<source> LIBS ... [LABELS ...] [FIXTURES ...] [TIMEOUT s])
# A QtTest program named after its source file, run offscreen by CTest.
function(hb_qtest source)
    cmake_parse_arguments(ARG "" "TIMEOUT" "LIBS;LABELS;FIXTURES;ENV" ${ARGN})
    get_filename_component(name ${source} NAME_WE)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(target ${folder}_${name})
    add_executable(${target} ${source})
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${target} PRIVATE hb_common Qt6::Test ${ARG_LIBS})
    set(pch_host hb_pch_test_${folder})
    if(NOT TARGET ${pch_host})
        add_library(${pch_host} OBJECT ${CMAKE_BINARY_DIR}/hb_pch_dummy.cpp)
        target_link_libraries(${pch_host} PUBLIC hb_common Qt6::Test)
        target_precompile_headers(${pch_host} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/pch.h <QtTest/QtTest>)
    endif()
    target_precompile_headers(${target} REUSE_FROM ${pch_host})
    add_test(NAME ${target} COMMAND ${target})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${target} PROPERTIES
        TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;HB_SOURCE_DIR=${PROJECT_SOURCE_DIR};HB_BIN_DIR=${CMAKE_BINARY_DIR}/bin;HB_TEST_CLUSTER_DIR=${HB_TEST_CLUSTER_DIR};${ARG_ENV}")
    if(ARG_LABELS)
        set_tests_properties(${target} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
    if(ARG_FIXTURES)
        set_tests_properties(${target} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
    endif()
endfunction()
