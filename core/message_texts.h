// Every fixed text the program shows the user, each written once, by name.
//
// The code shows them by name (msg::kImageLoadError) and the tests compare
// against the same names; one test walks msg::kAll and pins every text, so a
// change of wording is one edit here and one deliberate edit of that test.
// A text with %1, %2 is a template: FillMessage (core/messages.h) puts the
// variable parts (a path, an option's name) in their places.
//
// Kept to the standard library: the core, the command line, the Python module
// and the workbench all include it.
#pragma once

#include <string_view>

// X(name, text), grouped by who shows the text.
#define LUMIVEX_MESSAGE_TEXTS(X)                                                                                              \
    /* Reading pictures and making documents */                                                                               \
    X(kImageLoadError, "Image load error!")                                                                                   \
    X(kGrayConversionFailed, "Conversion to gray scale failed!")                                                              \
    X(kOutOfMemory, "Out of memory!")                                                                                         \
    X(kOutOfMemoryImageCreation, "Out of memory - Image creation!")                                                           \
    X(kFailedToOpenDocument, "Failed to open document.")                                                                      \
    X(kHistogramError, "Histogram error")                                                                                     \
    /* Operations refusing their parameters */                                                                                \
    X(kWindowNotAdequate, "Size of window is not adequate")                                                                   \
    X(kMaskNotAdequate, "Size of mask is not adequate")                                                                       \
    X(kAlphaOutOfRange, "Factor alpha is not in range 0\u00F7"                                                                \
                        "1")                                                                                                  \
    X(kImageTooSmallToFilter, "Cannot perform filtering - image is too small")                                                \
    X(kOperationRefused, "The operation refused its parameters.")                                                             \
    /* Parameter fields (dialogs, command line, Python keywords) */                                                           \
    X(kEnterInteger, "Please enter an integer.")                                                                              \
    X(kEnterByte, "Please enter an integer between 0 and 255.")                                                               \
    X(kEnterNumber, "Please enter a number.")                                                                                 \
    X(kEnterIntegerBetween, "Please enter an integer between %1 and %2.")                                                     \
    X(kEnterNumberBetween, "Please enter a number between %1 and %2.")                                                        \
    /* File errors; %1 is the path */                                                                                         \
    X(kFileNotFound, "%1 was not found.")                                                                                     \
    X(kFileAccessDenied, "Access to %1 was denied.")                                                                          \
    X(kFileDiskFull, "Disk full while accessing %1.")                                                                         \
    X(kFileTooManyOpen, "%1 could not be opened because there are too many open files.")                                      \
    X(kFileInvalidPath, "%1 contains an invalid path.")                                                                       \
    X(kFileHardwareError, "A hardware I/O error was reported while accessing %1.")                                            \
    X(kFileBadHandle, "An invalid file handle was associated with %1.")                                                       \
    X(kFileSharingViolation, "A sharing violation occurred while accessing %1.")                                              \
    X(kFileLockingViolation, "A locking violation occurred while accessing %1.")                                              \
    X(kFileUnknownError, "An unknown error occurred while accessing %1.")                                                     \
    X(kReplaceExisting, "%1 already exists.\nDo you want to replace it?")                                                     \
    /* Measures */                                                                                                            \
    X(kCannotCompareEmpty, "An image without gray levels cannot be compared.")                                                \
    X(kCannotCompareSizes, "The images differ in size (%1 x %2 and %3 x %4); only images of the same size can be compared.")  \
    /* The command line; %1 is a name or a value the user gave */                                                             \
    X(kCliTryHelp, "Try '%1 --help'.")                                                                                        \
    X(kCliMissingCommand, "Missing COMMAND.")                                                                                 \
    X(kCliUnknownCommand, "Unknown command '%1'.")                                                                            \
    X(kCliUnknownOption, "Unknown option --%1 for %2.")                                                                       \
    X(kCliOptionNeedsValue, "Option --%1 needs a value.")                                                                     \
    X(kCliOptionNeedsPositive, "Option --%1 needs a positive integer.")                                                       \
    X(kCliFlagValue, "Option --%1 takes no value, or 0 or 1.")                                                                \
    X(kCliBadFieldValue, "%1 (option --%2)")                                                                                  \
    X(kCliOutputDirNeedsFolder, "Option -O needs a folder.")                                                                  \
    X(kCliMeasureTakesNoValue, "Option --measure takes no value.")                                                            \
    X(kCliUnknownReport, "Unknown report format '%1' (only json is known).")                                                  \
    X(kCliUnknownFormat, "Unknown format '%1' (bmp, png or tiff).")                                                           \
    X(kCliBlockNeedsMeasure, "Option --block needs --measure.")                                                               \
    X(kCliBlockRange, "Option --block needs a whole number from 1 to %1.")                                                    \
    X(kCliExpectedInputOutput, "Expected INPUT and OUTPUT.bmp.")                                                              \
    X(kCliExpectedInputs, "Expected at least one INPUT.")                                                                     \
    X(kCliExpectedImages, "Expected at least one IMAGE.")                                                                     \
    X(kCliExpectedSourceResult, "Expected SOURCE and RESULT.")                                                                \
    X(kCliFormatNeedsOutputDir,                                                                                               \
      "Options --format and --files-at-once are for -O DIR; the output name's extension chooses the format.")                 \
    X(kCliOutputExtension, "The output name must end in .bmp, .png, .tif or .tiff.")                                          \
    X(kCliMeasureNoBatch, "%1 takes neither -O nor --measure.")                                                               \
    X(kCliMeasureNoFormat, "%1 takes neither --format nor --files-at-once.")                                                  \
    X(kCliCannotCreateFolder, "Cannot create the output folder %1.")                                                          \
    X(kCliWouldReplaceInput, "The result %1 would replace an input file; it was not written.")

namespace msg {

// Each X(name, text) entry becomes a char array sized by its literal with the terminating null
// included, so kOutOfMemory is char[15] for its fourteen characters. Being inline, the one
// definition is shared by every translation unit that includes the header, instead of each unit
// getting its own copy at its own address. Being constexpr, it is fixed at compile time and can
// feed the constexpr kAll below. Adjacent literals in an entry, as in kAlphaOutOfRange, are joined
// before the array is sized. The universal character name there takes as many bytes as the
// execution character set needs to encode it.
#define LUMIVEX_MESSAGE_CONSTANT(name, text) inline constexpr char name[] = text;
// The list has to be expanded here, before kAll, because kAll's entries refer to these constants
// by name and so they must already be declared. The helper macro is removed at once, so the next
// expansion can give X its own meaning without a redefinition clash and no including file inherits
// it. One entry in LUMIVEX_MESSAGE_TEXTS is therefore all it takes to add a text: it yields both
// its constant here and its row in kAll, and the two can never fall out of step or order. A name
// used twice is a redefinition and does not compile.
LUMIVEX_MESSAGE_TEXTS(LUMIVEX_MESSAGE_CONSTANT)
#undef LUMIVEX_MESSAGE_CONSTANT

struct Text {
    // Filled by the stringising operator #name, so it spells the identifier exactly as the list
    // writes it, k prefix included, and renaming an entry changes this string too. It views a
    // string literal, which has static storage duration, so the view stays valid for the whole run
    // and a row may be copied freely. Because a repeated name already fails to compile as a
    // repeated constant above, each name picks out at most one row.
    std::string_view name;  // "kImageLoadError"
    // Built from the constant's char array through string_view's pointer constructor, so its
    // length comes from scanning for the first null and excludes the terminator. For kOutOfMemory,
    // text.size() is 14 while sizeof(msg::kOutOfMemory) is 15. It points into the inline constant
    // itself, so its data() equals the constant's address in every translation unit. Templates
    // such as kEnterIntegerBetween appear here unfilled, with %1 and %2 still in place.
    std::string_view text;
};

// Every text above, in the order of the list.
inline constexpr Text kAll[] = {
#define LUMIVEX_MESSAGE_ENTRY(name, text) {#name, name},
    LUMIVEX_MESSAGE_TEXTS(LUMIVEX_MESSAGE_ENTRY)
#undef LUMIVEX_MESSAGE_ENTRY
};

}  // namespace msg
