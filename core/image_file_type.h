// The file types an image can be written as, and how a file name chooses one.
#pragma once

#include <optional>
#include <string_view>

enum class ImageFileType { Bmp, Png, Tiff };

// The type a file name asks for by its extension, compared without regard to
// case: ".bmp", ".png", ".tif" or ".tiff". Nothing for any other name (a name
// without an extension, or a folder's dot, asks for none).
std::optional<ImageFileType> ImageFileTypeOfName(std::string_view path);

// The extension given to new files of a type: ".bmp", ".png" or ".tif".
std::string_view ImageFileExtension(ImageFileType type);
