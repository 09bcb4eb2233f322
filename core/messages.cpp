/*
 * Routes the fixed texts to whoever shows them through one process-wide handler slot guarded by a
 * mutex. SetMessageHandler swaps the slot. ShowMessage copies the handler under the lock and calls
 * the copy only after unlocking, so a handler may install another handler without deadlocking on
 * the non-recursive mutex. FillMessage fills templates on its own, with no shared state.
 * CMessageCapture installs a collecting handler when built and puts the previous one back when
 * destroyed, so captures nest when they end in reverse order.
 */
#include "core/messages.h"

#include <cstdio>
#include <mutex>

namespace {

// Operations may run on a worker thread while the user interface waits, so the
// handler slot is guarded; the handler itself decides how to reach the user.
std::mutex& HandlerMutex()
{
    static std::mutex mutex;
    return mutex;
}

MessageHandler& Handler()
{
    static MessageHandler handler;
    return handler;
}

}  // namespace

std::string FillMessage(std::string_view text, std::initializer_list<std::string_view> parts)
{
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only %1 to %9 count as placeholders, and only when a part exists for them. With two
        // parts, "%3" stays "%3", and %0 or a % at the very end is copied as it stands.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const std::size_t index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < parts.size()) {
                filled += parts.begin()[index];
                ++i;
                continue;
            }
        }
        filled += text[i];
    }
    return filled;
}

void ShowMessage(std::string_view text)
{
    MessageHandler handler;
    {
        std::lock_guard lock(HandlerMutex());
        handler = Handler();
    }
    const std::string message(text);
    if (handler) {
        handler(message);
    } else {
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

MessageHandler SetMessageHandler(MessageHandler handler)
{
    std::lock_guard lock(HandlerMutex());
    // The moved-from slot is reassigned on the next line while the lock is still held, so no
    // reader ever sees it half-set.
    MessageHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

CMessageCapture::CMessageCapture()
{
    m_previous = SetMessageHandler([this](const std::string& text) { m_messages.push_back(text); });
}

CMessageCapture::~CMessageCapture()
{
    SetMessageHandler(std::move(m_previous));
}
