#include "document/commands/pipeline.h"

#include <chrono>

#include "core/messages.h"
#include "document/commands/title_format.h"

std::optional<CommandResult> RunCommand(const CommandSpec& command, const CDibImage& source,
                                        std::string_view sourceTitle, const ParamValues& values)
{
    if (!source.HasPixels()) {
        ShowMessage("Conversion to gray scale failed!");
        return std::nullopt;
    }
    auto output = std::make_unique<CDibImage>();
    if (!output->AllocateGray(source.m_nWidth, source.m_nHeight)) {
        ShowMessage("Out of memory!");
        return std::nullopt;
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    const int ok = command.operation(source.View(), output->Target(), values);
    const Clock::time_point end = Clock::now();
    if (!ok)
        return std::nullopt;

    CommandResult result;
    result.image = std::move(output);
    result.title = std::string(sourceTitle) + command.suffix(values);
    result.elapsedTicks = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() / 100;
    result.elapsed = FormatElapsedTime(result.elapsedTicks);
    return result;
}
