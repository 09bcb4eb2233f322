// The one processing pipeline that the desktop program and lumivex-cli share.
//
// make the output image (its pages touched), read the clock, run the command's operation from the
// source into the output, read the clock, and name the result: source title +
// the command's suffix. Only the operation is timed. The source is only read;
// the output is the one whole image a command allocates. A refused operation
// yields nothing (its message has been shown).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/dib_image.h"
#include "document/commands/command_table.h"

struct CommandResult {
    std::unique_ptr<CDibImage> image;  // the output
    std::string title;                 // source title + suffix
    std::int64_t elapsedTicks = 0;     // 100-nanosecond ticks spent in the operation
    std::string elapsed;               // FormatElapsedTime(elapsedTicks), e.g. "0.047"
};

// The pipeline's step with the output given: runs command from source into out
// (source's size; see algorithms/operations.h) and fills everything of the
// result but its image. Returns nothing when the operation refused its values.
std::optional<CommandResult> RunCommandInto(const CommandSpec& command, GrayView source, GrayTarget out,
                                            std::string_view sourceTitle, const ParamValues& values);

// Runs command from source with values (in the command's parameter order).
// Returns nothing when the source has no gray face ("Conversion to gray scale
// failed!"; callers convert a decoded picture first), when the output cannot
// be had ("Out of memory!"), or when the operation refused its values.
std::optional<CommandResult> RunCommand(const CommandSpec& command, const CDibImage& source, std::string_view sourceTitle,
                                        const ParamValues& values);
