/*
 * Pins the fixed message texts. The first test walks msg::kAll in step with a table of names and
 * wordings, so a reordered, renamed, added or reworded entry each fails. The second requires each
 * name and each text to occur only once. The third fixes how FillMessage puts numbered parts into
 * %1, %2 in a single pass: it never rescans text it has inserted, leaves a marker with no part as
 * written, and copies a % that is not followed by a part number unchanged.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/message_texts.h"
#include "core/messages.h"

// The exact wording of every fixed text. The other tests refer to the texts by
// name; this table is where their words are pinned, so a change of wording
// shows here, once.
TEST(MessageTexts, EveryTextWordForWord)
{
    // Rows are name, text, in the order kAll holds them, because row i is compared with kAll[i]; a
    // new text must go in at the same position here. The alpha text is split into two literals so
    // its hex escape ends where intended, since a following "1" would otherwise be read as part of
    // the escape.
    const std::pair<std::string_view, std::string_view> pinned[] = {
        {"kImageLoadError", "Image load error!"},
        {"kGrayConversionFailed", "Conversion to gray scale failed!"},
        {"kOutOfMemory", "Out of memory!"},
        {"kOutOfMemoryImageCreation", "Out of memory - Image creation!"},
        {"kFailedToOpenDocument", "Failed to open document."},
        {"kHistogramError", "Histogram error"},
        {"kWindowNotAdequate", "Size of window is not adequate"},
        {"kMaskNotAdequate", "Size of mask is not adequate"},
        {"kAlphaOutOfRange", "Factor alpha is not in range 0\xC3\xB7"
                             "1"},
        {"kImageTooSmallToFilter", "Cannot perform filtering - image is too small"},
        {"kOperationRefused", "The operation refused its parameters."},
        {"kEnterInteger", "Please enter an integer."},
        {"kEnterByte", "Please enter an integer between 0 and 255."},
        {"kEnterNumber", "Please enter a number."},
        {"kEnterIntegerBetween", "Please enter an integer between %1 and %2."},
        {"kEnterNumberBetween", "Please enter a number between %1 and %2."},
        {"kFileNotFound", "%1 was not found."},
        {"kFileAccessDenied", "Access to %1 was denied."},
        {"kFileDiskFull", "Disk full while accessing %1."},
        {"kFileTooManyOpen", "%1 could not be opened because there are too many open files."},
        {"kFileInvalidPath", "%1 contains an invalid path."},
        {"kFileHardwareError", "A hardware I/O error was reported while accessing %1."},
        {"kFileBadHandle", "An invalid file handle was associated with %1."},
        {"kFileSharingViolation", "A sharing violation occurred while accessing %1."},
        {"kFileLockingViolation", "A locking violation occurred while accessing %1."},
        {"kFileUnknownError", "An unknown error occurred while accessing %1."},
        {"kReplaceExisting", "%1 already exists.\nDo you want to replace it?"},
        {"kCannotCompareEmpty", "An image without gray levels cannot be compared."},
        {"kCannotCompareSizes",
         "The images differ in size (%1 x %2 and %3 x %4); only images of the same size can be compared."},
        {"kCliTryHelp", "Try '%1 --help'."},
        {"kCliMissingCommand", "Missing COMMAND."},
        {"kCliUnknownCommand", "Unknown command '%1'."},
        {"kCliUnknownOption", "Unknown option --%1 for %2."},
        {"kCliOptionNeedsValue", "Option --%1 needs a value."},
        {"kCliOptionNeedsPositive", "Option --%1 needs a positive integer."},
        {"kCliFlagValue", "Option --%1 takes no value, or 0 or 1."},
        {"kCliBadFieldValue", "%1 (option --%2)"},
        {"kCliOutputDirNeedsFolder", "Option -O needs a folder."},
        {"kCliMeasureTakesNoValue", "Option --measure takes no value."},
        {"kCliUnknownReport", "Unknown report format '%1' (only json is known)."},
        {"kCliUnknownFormat", "Unknown format '%1' (bmp, png or tiff)."},
        {"kCliBlockNeedsMeasure", "Option --block needs --measure."},
        {"kCliBlockRange", "Option --block needs a whole number from 1 to %1."},
        {"kCliExpectedInputOutput", "Expected INPUT and OUTPUT.bmp."},
        {"kCliExpectedInputs", "Expected at least one INPUT."},
        {"kCliExpectedImages", "Expected at least one IMAGE."},
        {"kCliExpectedSourceResult", "Expected SOURCE and RESULT."},
        {"kCliFormatNeedsOutputDir",
         "Options --format and --files-at-once are for -O DIR; the output name's extension chooses the format."},
        {"kCliOutputExtension", "The output name must end in .bmp, .png, .tif or .tiff."},
        {"kCliMeasureNoBatch", "%1 takes neither -O nor --measure."},
        {"kCliMeasureNoFormat", "%1 takes neither --format nor --files-at-once."},
        {"kCliCannotCreateFolder", "Cannot create the output folder %1."},
        {"kCliWouldReplaceInput", "The result %1 would replace an input file; it was not written."},
    };
    // ASSERT rather than EXPECT, so the loop below never indexes past the end of the shorter
    // array.
    ASSERT_EQ(std::size(msg::kAll), std::size(pinned));
    for (std::size_t i = 0; i < std::size(pinned); ++i) {
        // A name mismatch is reported by index, because the names themselves are what differ; a
        // text mismatch is reported by the pinned name.
        EXPECT_EQ(msg::kAll[i].name, pinned[i].first) << i;
        EXPECT_EQ(msg::kAll[i].text, pinned[i].second) << pinned[i].first;
    }
}

TEST(MessageTexts, NamesAndTextsAreUnique)
{
    // std::set::insert returns false in .second when the value is already present, so a duplicate
    // fails at its second occurrence and is reported under that entry's name.
    std::set<std::string_view> names, texts;
    for (const msg::Text& entry : msg::kAll) {
        EXPECT_TRUE(names.insert(entry.name).second) << entry.name;
        EXPECT_TRUE(texts.insert(entry.text).second) << entry.name << " repeats another text";
    }
}

TEST(MessageTexts, FillMessagePutsThePartsInOnePass)
{
    // The single part replaces %1, giving the path followed by the rest of the fixed text.
    EXPECT_EQ(FillMessage(msg::kFileNotFound, {"/tmp/x.bmp"}), "/tmp/x.bmp was not found.");
    EXPECT_EQ(FillMessage(msg::kEnterIntegerBetween, {"0", "40"}), "Please enter an integer between 0 and 40.");
    // Parts fill %1 and %2 in the order given: "bogus" goes to the option and "ghe" to the
    // command.
    EXPECT_EQ(FillMessage(msg::kCliUnknownOption, {"bogus", "ghe"}), "Unknown option --bogus for ghe.");
    // A part is never filled again, a missing part leaves its mark, a lone % stays.
    EXPECT_EQ(FillMessage(msg::kFileNotFound, {"100%1.bmp"}), "100%1.bmp was not found.");
    // With no parts, %1 has nothing to take its place and stays in the output as written.
    EXPECT_EQ(FillMessage(msg::kFileNotFound, {}), "%1 was not found.");
    // "% " is not followed by a part number, so it is copied through while %1 is still replaced by
    // "x".
    EXPECT_EQ(FillMessage("50% of %1", {"x"}), "50% of x");
    EXPECT_EQ(FillMessage("ends in %", {}), "ends in %");
}
