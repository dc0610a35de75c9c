/*
 * Decodes PNG and JPEG data into RGBA8 rows and encodes such rows as PNG. initWithFile() only
 * fetches the bytes; initWithBytes() picks the decoder from the leading bytes, so the file's
 * extension plays no part. Both decoders work in local buffers and move them into _data as the
 * last step, so a failed decode leaves the earlier size and pixels in place. libpng and libjpeg
 * report errors by jumping back to a setjmp, which is why buffers are created before it and
 * cleanup follows it.
 */
#include "engine/nodes/Image.h"

#include "engine/base/Log.h"
#include "engine/storage/FileUtils.h"

#include <png.h>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace engine {

namespace {
bool isPNG(const std::uint8_t* data, std::size_t size)
{
    static const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The size is tested first, so memcmp never reads past a short buffer.
    return size >= 8 && std::memcmp(data, signature, 8) == 0;
}

bool isJPEG(const std::uint8_t* data, std::size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

// A read position in the caller's bytes, which it does not own; they must stay valid until
// decodePNG returns.
struct PngReadState {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t offset;
};

void pngRead(png_structp png, png_bytep out, png_size_t length)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    // png_error does not return: it goes through pngError to the setjmp in decodePNG, so the copy
    // below is not reached.
    if (state->offset + length > state->size) png_error(png, "truncated PNG data");
    std::memcpy(out, state->data + state->offset, length);
    state->offset += length;
}

// libpng requires that an error handler never returns, hence the jump to the setjmp of the running
// decode or encode.
void pngError(png_structp png, png_const_charp message)
{
    log("Image: PNG error: %s", message);
    png_longjmp(png, 1);
}

// Given to libpng so that its default handler does not print warnings to stderr.
void pngWarning(png_structp, png_const_charp) {}

struct JpegError {
    // Must stay the first member: libjpeg passes back a pointer to the manager, and jpegErrorExit
    // casts it to JpegError to find the jump buffer.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process.
void jpegErrorExit(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    log("Image: JPEG error: %s", message);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// libjpeg's warnings (a short file, say) go to our log, not to stderr.
void jpegOutputMessage(j_common_ptr info)
{
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    log("Image: JPEG warning: %s", message);
}

void pngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// A vector has nothing to flush, but libpng needs the function: given null it would fall back to
// one that treats the io pointer as a FILE.
void pngFlush(png_structp) {}
}

bool Image::initWithBytes(const std::uint8_t* data, std::size_t size)
{
    if (!data || size == 0) {
        log("Image: no data");
        return false;
    }
    if (isPNG(data, size)) return decodePNG(data, size);
    if (isJPEG(data, size)) return decodeJPEG(data, size);
    log("Image: unknown picture format (%zu bytes)", size);
    return false;
}

bool Image::initWithFile(const std::string& fullPath)
{
    // A full path is one the code built, read as it is; a bare name is
    // looked up (and kept inside the asset folders) like any asset name.
    FileUtils* files = FileUtils::getInstance();
    std::string bytes;
    if (files->isAbsolutePath(fullPath)) {
        if (files->readFile(fullPath, FileKind::Picture, bytes) == ReadResult::NotFound)
            log("Image: no file \"%s\"", fullPath.c_str());
    } else {
        bytes = files->getStringFromFile(fullPath, FileKind::Picture);
    }
    // An empty file ends here too, as does any read that brought no bytes.
    if (bytes.empty()) {
        log("Image: cannot read \"%s\"", fullPath.c_str());
        return false;
    }
    if (!initWithBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())) {
        log("Image: cannot decode \"%s\"", fullPath.c_str());
        return false;
    }
    return true;
}

bool Image::initWithRGBA(int width, int height, std::vector<std::uint8_t> rgba)
{
    // The buffer must match the size exactly: a 2x3 picture needs 24 bytes.
    if (width <= 0 || height <= 0 || width > MAX_SIDE || height > MAX_SIDE ||
        rgba.size() != static_cast<std::size_t>(width) * height * 4) {
        log("Image: invalid RGBA picture %dx%d", width, height);
        return false;
    }
    _width = width;
    _height = height;
    // Assumed, not looked up: the pixels are not scanned, so a fully opaque picture also reports
    // alpha.
    _hasAlpha = true;
    _data = std::move(rgba);
    return true;
}

bool Image::decodePNG(const std::uint8_t* data, std::size_t size)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    PngReadState state{data, size, 0};
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    bool ok = false;
    // Returns 0 on the first pass; after a libpng error control comes back here with another
    // value, skips the block and reaches the cleanup with ok still false.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &state, pngRead);
        png_read_info(png, info);
        png_uint_32 width = png_get_image_width(png, info);
        png_uint_32 height = png_get_image_height(png, info);
        // Checked from the header before any pixel memory is taken. At the limit, 8192 x 8192 x 4
        // is 256 MiB.
        if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE) {
            log("Image: PNG of %ux%u refused (largest side allowed: %d)", width, height, MAX_SIDE);
        } else {
            int colorType = png_get_color_type(png, info);
            // Asked before the transforms below are applied, since png_read_update_info would then
            // report an alpha channel for opaque pictures as well.
            _hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);
            // Together these bring each PNG variant to 4 bytes a pixel: palettes and low bit
            // depths are expanded, 16 bits cut to 8, grey spread to RGB, and an opaque alpha added
            // where there is none. The row size below relies on it.
            png_set_expand(png);
            png_set_strip_16(png);
            png_set_gray_to_rgb(png);
            png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
            png_set_interlace_handling(png);
            png_read_update_info(png, info);
            pixels.resize(static_cast<std::size_t>(width) * height * 4);
            rows.resize(height);
            // The rows point into pixels, so pixels must not be resized from here on.
            for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + static_cast<std::size_t>(y) * width * 4;
            png_read_image(png, rows.data());
            // Reads the chunks after the pixels; an error there still fails the whole decode, as
            // nothing has been moved into _data yet.
            png_read_end(png, nullptr);
            _width = static_cast<int>(width);
            _height = static_cast<int>(height);
            _data = std::move(pixels);
            ok = true;
        }
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return ok;
}

bool Image::decodeJPEG(const std::uint8_t* data, std::size_t size)
{
    jpeg_decompress_struct info;
    JpegError error;
    // Fills in all the default handlers, so it has to come before the two replacements.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    error.manager.output_message = jpegOutputMessage;
    // Every buffer lives outside the jump: an error longjmps back here, past
    // any object made after setjmp, whose destructor would never run.
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> row;
    // Errors raised by jpegErrorExit land here; destroying the decompressor frees what libjpeg
    // allocated.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // libjpeg reads straight from data without copying it.
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > MAX_SIDE ||
        info.image_height > MAX_SIDE) {
        log("Image: JPEG of %ux%u refused (largest side allowed: %d)", info.image_width, info.image_height, MAX_SIDE);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Greyscale and YCbCr files are converted to three bytes a pixel. libjpeg has no conversion
    // from CMYK to RGB, so such a file fails through jpegErrorExit.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int width = static_cast<int>(info.output_width), height = static_cast<int>(info.output_height);
    pixels.resize(static_cast<std::size_t>(width) * height * 4);
    row.resize(static_cast<std::size_t>(width) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rowPointer = row.data();
        // Taken before the read, because jpeg_read_scanlines advances output_scanline.
        int y = static_cast<int>(info.output_scanline);
        jpeg_read_scanlines(&info, &rowPointer, 1);
        std::uint8_t* out = pixels.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            out[x * 4 + 0] = row[x * 3 + 0];
            out[x * 4 + 1] = row[x * 3 + 1];
            out[x * 4 + 2] = row[x * 3 + 2];
            out[x * 4 + 3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    _width = width;
    _height = height;
    _hasAlpha = false;
    _data = std::move(pixels);
    return true;
}

// rgba must hold width x height x 4 bytes, rows top to bottom. After a failure out may hold part
// of a PNG, so the result has to be checked before using it.
bool Image::encodePNG(int width, int height, const std::uint8_t* rgba, std::vector<std::uint8_t>& out)
{
    if (width <= 0 || height <= 0 || !rgba) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    bool ok = false;
    out.clear();
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_set_write_fn(png, &out, pngWrite, pngFlush);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                     PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // A low zlib level: faster encoding for a somewhat larger file, with the same pixels.
        png_set_compression_level(png, 3);
        png_write_info(png, info);
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * width * 4));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    return ok;
}

bool Image::saveToPNG(const std::string& path) const
{
    std::vector<std::uint8_t> bytes;
    // An image that was never filled has width 0, so encoding fails and no file is written.
    if (!encodePNG(_width, _height, _data.data(), bytes)) {
        log("Image: cannot encode PNG for \"%s\"", path.c_str());
        return false;
    }
    // Through a temporary, owner-only: a picture saved into the writable
    // folder is never left half written.
    const bool ok = FileUtils::getInstance()->writeFileAtomically(
        path, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!ok) log("Image: writing \"%s\" failed", path.c_str());
    return ok;
}

} // namespace engine
