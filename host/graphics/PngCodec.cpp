// PNG encoding and decoding through libpng's simplified interface, which
// reports errors by result rather than by long jumps.
#include <halvix/host/Screenshot.h>

#include <png.h>

namespace hx {

namespace {

// Keeps the low 24 bits of each pixel and drops the top byte: 0x00123456 becomes the bytes 0x12,
// 0x34, 0x56. The buffer is sized from width and height but the loop runs over the pixel vector,
// so callers must pass validImage first.
std::vector<unsigned char> toRgbBytes(const ScreenImage& image)
{
    std::vector<unsigned char> rgb(static_cast<size_t>(image.width) * image.height * 3);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t p = image.pixels[i];
        rgb[i * 3] = static_cast<unsigned char>(p >> 16);
        rgb[i * 3 + 1] = static_cast<unsigned char>(p >> 8);
        rgb[i * 3 + 2] = static_cast<unsigned char>(p);
    }
    return rgb;
}

// Expects a zero-initialised png_image. It has to run before PNG_IMAGE_PNG_SIZE_MAX, which reads
// the dimensions and format set here.
void describe(png_image& png, const ScreenImage& image)
{
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
}

bool validImage(const ScreenImage& image)
{
    // The sign tests come first, so the casts to size_t cannot wrap.
    return image.width > 0 && image.height > 0
        && image.pixels.size() == static_cast<size_t>(image.width) * image.height;
}

// Rows are kept bottom first; a negative stride tells libpng so.
png_int_32 bottomUpStride(const ScreenImage& image)
{
    // The stride counts components, three per pixel: a width of 640 gives -1920. The buffer
    // pointer passed along with it is still the start of the memory.
    return -static_cast<png_int_32>(image.width * 3);
}

} // namespace

bool encodePng(const ScreenImage& image, std::vector<unsigned char>& out)
{
    if (!validImage(image))
        return false;
    std::vector<unsigned char> rgb = toRgbBytes(image);
    png_image png {};
    describe(png, image);
    // Room for the worst case, so that the picture is compressed once; what
    // is not used is given back.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png);
    out.resize(size);
    // size goes in as the buffer's capacity and comes back as the number of bytes written.
    bool ok = png_image_write_to_memory(&png, out.data(), &size, 0, rgb.data(), bottomUpStride(image), nullptr);
    out.resize(ok ? size : 0);
    out.shrink_to_fit();
    return ok;
}

bool writePng(const std::string& path, const ScreenImage& image)
{
    if (!validImage(image))
        return false;
    std::vector<unsigned char> rgb = toRgbBytes(image);
    png_image png {};
    describe(png, image);
    return png_image_write_to_file(&png, path.c_str(), 0, rgb.data(), bottomUpStride(image), nullptr) != 0;
}

bool readPng(const std::string& path, ScreenImage& image)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str()))
        return false;
    // Checked before the buffers are allocated, since the sizes come from the file.
    if (png.width == 0 || png.height == 0 || png.width > MaxPngSide || png.height > MaxPngSide) {
        png_image_free(&png);
        return false;
    }
    // Set after the header is read, because that step stores the file's own format here; libpng
    // then converts to RGB while decoding.
    png.format = PNG_FORMAT_RGB;
    ScreenImage result;
    result.width = static_cast<int>(png.width);
    result.height = static_cast<int>(png.height);
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), bottomUpStride(result), nullptr)) {
        png_image_free(&png);
        return false;
    }
    result.pixels.resize(static_cast<size_t>(result.width) * result.height);
    for (size_t i = 0; i < result.pixels.size(); ++i)
        result.pixels[i] = (uint32_t { rgb[i * 3] } << 16) | (uint32_t { rgb[i * 3 + 1] } << 8) | rgb[i * 3 + 2];
    // Assigned last, so a failed read leaves the caller's image untouched.
    image = std::move(result);
    return true;
}

} // namespace hx
