// The message sink: how the core tells the user something without owning a window.
//
// An operation that must report a fixed text (core/message_texts.h: "Size of
// window is not adequate", "Histogram error", ...) calls ShowMessage where it detects the problem. The
// desktop program installs a handler that shows a message box, the command-line
// tool one that writes to stderr, and tests capture the texts.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The text of a template of core/message_texts.h with %1, %2, ... replaced by
// parts[0], parts[1], ... in one pass (a part's own "%1" stays as it is).
std::string FillMessage(std::string_view text, std::initializer_list<std::string_view> parts);

using MessageHandler = std::function<void(const std::string& text)>;

// Shows text through the installed handler (stderr when none is installed).
void ShowMessage(std::string_view text);

// Installs handler and returns the previous one; an empty handler restores stderr.
MessageHandler SetMessageHandler(MessageHandler handler);

// Collects every message shown while it lives; restores the previous handler on destruction.
class CMessageCapture {
public:
    CMessageCapture();
    ~CMessageCapture();
    CMessageCapture(const CMessageCapture&) = delete;
    CMessageCapture& operator=(const CMessageCapture&) = delete;
    const std::vector<std::string>& Messages() const { return m_messages; }

private:
    std::vector<std::string> m_messages;
    MessageHandler m_previous;
};
