#include "document/commands/pipeline.h"

#include <chrono>

#include "core/message_texts.h"
#include "core/messages.h"
#include "document/commands/title_format.h"

std::optional<CommandResult> RunCommand(const CommandSpec& command, const CDibImage& source, std::string_view sourceTitle,
                                        const ParamValues& values)
{
    if (!source.HasPixels()) {
        ShowMessage(msg::kGrayConversionFailed);
        return std::nullopt;
    }
    // The output's memory is written once before the clock starts, so the time
    // is the operation's and not the first touch of fresh pages (which costs
    // more than the quicker operations themselves).
    auto output = std::make_unique<CDibImage>();
    if (!output->CreateGray(source.m_nWidth, source.m_nHeight)) {
        ShowMessage(msg::kOutOfMemory);
        return std::nullopt;
    }

    std::optional<CommandResult> result = RunCommandInto(command, source.View(), output->Target(), sourceTitle, values);
    if (result)
        result->image = std::move(output);
    return result;
}

std::optional<CommandResult> RunCommandInto(const CommandSpec& command, GrayView source, GrayTarget out,
                                            std::string_view sourceTitle, const ParamValues& values)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const int ok = command.operation(source, out, values);
    const Clock::time_point end = Clock::now();
    if (!ok)
        return std::nullopt;

    CommandResult result;
    result.title = std::string(sourceTitle) + command.suffix(values);
    result.elapsedTicks = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() / 100;
    result.elapsed = FormatElapsedTime(result.elapsedTicks);
    return result;
}
