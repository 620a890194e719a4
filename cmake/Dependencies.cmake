# SPDX-License-Identifier: GPL-3.0-or-later
# libjpeg through its classic API. Our decode and encode settings are written against the
# interface of JPEG_LIB_VERSION 62 (libjpeg-turbo's default build); refuse any other.
find_package(JPEG REQUIRED)
include(CheckCSourceCompiles)
set(CMAKE_REQUIRED_INCLUDES ${JPEG_INCLUDE_DIRS})
check_c_source_compiles([=[
#include <stddef.h>
#include <stdio.h>
#include <jpeglib.h>
#if JPEG_LIB_VERSION != 62
#error "wrong libjpeg interface"
#endif
int main(void) { return 0; }
]=] QUORVANT_JPEG_LIB_VERSION_62)
unset(CMAKE_REQUIRED_INCLUDES)
if(NOT QUORVANT_JPEG_LIB_VERSION_62)
    message(FATAL_ERROR "libjpeg with JPEG_LIB_VERSION 62 is required "
                        "(Debian/Ubuntu: libjpeg62-turbo-dev or libjpeg-turbo8-dev)")
endif()

find_package(Threads REQUIRED)

# Exiv2 reads and rewrites the Exif, XMP and IPTC that outputs keep on request. Found through
# pkg-config, which every packaged version (0.27 and 0.28) installs alike.
find_package(PkgConfig REQUIRED)
pkg_check_modules(EXIV2 REQUIRED IMPORTED_TARGET exiv2>=0.27)

# The readers of the formats besides JPEG: libpng for PNG, libwebp (with its demuxer, for the
# chunks around the pixels and the frames of an animation) for WebP, libheif for HEIC, HEIF and
# AVIF.
find_package(PNG REQUIRED)
# zlib, which libpng inflates with, inflates a PNG's XMP no further than an output keeps it.
find_package(ZLIB REQUIRED)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp libwebpdemux)
pkg_check_modules(HEIF REQUIRED IMPORTED_TARGET libheif>=1.15)

if(QUORVANT_GUI)
    find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets Svg)
    if(BUILD_TESTING)
        find_package(Qt6 6.2 REQUIRED COMPONENTS Test)
    endif()
endif()

if(BUILD_TESTING)
    find_package(GTest REQUIRED)
    # The tests make their WebP fixtures' containers (metadata, animations) with it.
    pkg_check_modules(WEBPMUX REQUIRED IMPORTED_TARGET libwebpmux libwebpdemux libwebp)
    include(GoogleTest)
endif()

if(QUORVANT_BENCH)
    find_package(benchmark REQUIRED)
endif()
