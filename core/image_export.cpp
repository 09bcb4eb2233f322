// Choosing the writer: by the type asked for, or by the file name's extension.
#include <algorithm>
#include <cctype>
#include <string>

#include "core/dib_image.h"
#include "core/image_file_type.h"

// Maps a file name's extension to a writer type and back, and sends SaveAs to that writer. Only
// the text after the last '/' is searched for the last dot, so "dir.png/name" has no extension.
// The extension is lowercased, so "A.TIFF" gives Tiff, and an unknown extension gives no type.
std::optional<ImageFileType> ImageFileTypeOfName(std::string_view path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos)
        return std::nullopt;
    std::string extension(name.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension == ".bmp")
        return ImageFileType::Bmp;
    if (extension == ".png")
        return ImageFileType::Png;
    if (extension == ".tif" || extension == ".tiff")
        return ImageFileType::Tiff;
    return std::nullopt;
}

// Tiff maps to ".tif", one of the two extensions accepted above; Bmp and any value outside the
// listed cases fall through to ".bmp".
std::string_view ImageFileExtension(ImageFileType type)
{
    switch (type) {
    case ImageFileType::Png:
        return ".png";
    case ImageFileType::Tiff:
        return ".tif";
    case ImageFileType::Bmp:
        break;
    }
    return ".bmp";
}

// As with the extension, any type other than Png or Tiff is written as BMP.
bool CDibImage::SaveAs(const std::string& path, ImageFileType type) const
{
    switch (type) {
    case ImageFileType::Png:
        return SaveAsPng(path);
    case ImageFileType::Tiff:
        return SaveAsTiff(path);
    case ImageFileType::Bmp:
        break;
    }
    return SaveAsBmp(path);
}
