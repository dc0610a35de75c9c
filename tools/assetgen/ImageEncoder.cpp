/*
 * Turns a bitmap of 8-bit RGBA pixels into complete PNG or JPEG bytes in the caller's vector,
 * without opening a file. Both encoders clear the output first, refuse a bitmap with no width or
 * height, and return false with the output empty when the library reports an error. Such errors
 * arrive as a long jump, so each encoder sets its landing point before the writing calls and
 * destroys the library's state there. PNG bytes come piece by piece through a callback, while JPEG
 * bytes gather in a library buffer that is copied out at the end.
 */
#include "tools/assetgen/ImageEncoder.h"

#include <png.h>

#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include <csetjmp>
#include <cstdlib>

namespace assetgen {

namespace {

void appendPng(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushPng(png_structp) {}

bool allOpaque(const Bitmap& b)
{
    // Alpha is the fourth byte of a pixel, hence the start at 3 and the step of 4; one alpha of
    // 254 is enough to keep the whole picture RGBA.
    for (std::size_t i = 3; i < b.rgba.size(); i += 4)
        if (b.rgba[i] != 255) return false;
    return true;
}

} // namespace

bool ImageEncoder::encodePng(const Bitmap& bitmap, std::vector<std::uint8_t>& out, int level)
{
    out.clear();
    if (bitmap.width <= 0 || bitmap.height <= 0) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    bool opaque = allOpaque(bitmap);
    // Declared ahead of setjmp so an error jump does not cross its construction and the return
    // still frees it.
    std::vector<std::uint8_t> rgb;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        out.clear();
        return false;
    }
    png_set_write_fn(png, &out, appendPng, flushPng);
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, bitmap.width, bitmap.height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Without alpha the rows are repacked from 4 bytes a pixel to 3, reusing a single row buffer.
    if (opaque) {
        rgb.resize(static_cast<std::size_t>(bitmap.width) * 3);
        for (int y = 0; y < bitmap.height; ++y) {
            const std::uint8_t* src = bitmap.row(y);
            for (int x = 0; x < bitmap.width; ++x) std::memcpy(&rgb[x * 3], src + x * 4, 3);
            png_write_row(png, rgb.data());
        }
    } else {
        for (int y = 0; y < bitmap.height; ++y) png_write_row(png, const_cast<png_bytep>(bitmap.row(y)));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

namespace {

// base must stay the first member: libjpeg hands back a pointer to it, and onJpegError casts that
// to the whole struct to reach jump.
struct JpegError {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which exits the process. An error_exit handler must not
// return, so it jumps.
void onJpegError(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    std::longjmp(err->jump, 1);
}

} // namespace

bool ImageEncoder::encodeJpeg(const Bitmap& bitmap, std::vector<std::uint8_t>& out, int quality)
{
    out.clear();
    if (bitmap.width <= 0 || bitmap.height <= 0) return false;
    // Flatten over white before anything that may jump.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(bitmap.width) * bitmap.height * 3);
    for (std::size_t i = 0, n = static_cast<std::size_t>(bitmap.width) * bitmap.height; i < n; ++i) {
        unsigned a = bitmap.rgba[i * 4 + 3];
        // Black at alpha 128 becomes (0 * 128 + 255 * 127) / 255 = 127, and alpha 0 gives pure
        // white.
        for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = static_cast<std::uint8_t>((bitmap.rgba[i * 4 + c] * a + 255 * (255 - a)) / 255);
    }

    jpeg_compress_struct cinfo;
    JpegError err;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&err.base);
    err.base.error_exit = onJpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        out.clear();
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(bitmap.width);
    cinfo.image_height = static_cast<JDIMENSION>(bitmap.height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[static_cast<std::size_t>(cinfo.next_scanline) * bitmap.width * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The buffer and size are final once jpeg_finish_compress has run, and the copy must come
    // before the free below.
    out.assign(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return true;
}

} // namespace assetgen
