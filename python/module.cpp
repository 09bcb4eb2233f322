// _lumivex: the compiled half of the Python module `lumivex`.
//
// Every command runs through the pipeline step lumivex-cli uses (RunCommandInto), with
// its values read by the same field rules (ReadParamValue), so a result is the
// CLI's result byte for byte and a refusal carries the CLI's text. The Python
// half (lumivex/__init__.py) makes one function per row of the command table
// from what commands() reports here; nothing about a command is written twice.
//
// Row order: NumPy holds row 0 at the top, CDibImage at the bottom. The
// operation writes the returned array itself. A command whose result depends on
// the row order reads a copy of the array with its rows turned over, and the
// returned array's rows are turned over in place afterwards; the others read
// the caller's array as it stands (RowOrderFree).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "algorithms/whole_histogram.h"
#include "core/dib_image.h"
#include "core/image_file_type.h"
#include "core/large_buffer.h"
#include "core/message_texts.h"
#include "core/messages.h"
#include "core/parallel.h"
#include "core/screen_metrics.h"
#include "document/commands/batch_names.h"
#include "document/commands/command_table.h"
#include "document/commands/file_title.h"
#include "document/commands/parameters.h"
#include "document/commands/pipeline.h"

namespace py = pybind11;

namespace {

// --- Messages ----------------------------------------------------------------

// The texts shown on this thread while a ThreadMessages lives. Refusals are
// shown on the calling thread before any worker starts, so each Python call
// (Dask runs several at once) collects its own.
thread_local std::vector<std::string>* t_messages = nullptr;

class ThreadMessages {
public:
    ThreadMessages() : m_previous(t_messages) { t_messages = &m_messages; }
    ~ThreadMessages() { t_messages = m_previous; }
    ThreadMessages(const ThreadMessages&) = delete;
    ThreadMessages& operator=(const ThreadMessages&) = delete;

    std::string Text() const
    {
        std::string text;
        for (const std::string& message : m_messages)
            text += (text.empty() ? "" : "\n") + message;
        return text;
    }

private:
    std::vector<std::string> m_messages;
    std::vector<std::string>* m_previous;
};

void RouteMessages()
{
    SetMessageHandler([](const std::string& text) {
        if (t_messages)
            t_messages->push_back(text);
        else
            std::fprintf(stderr, "%s\n", text.c_str());
    });
}

// --- Arrays ------------------------------------------------------------------

// What every function taking an image accepts, checked before anything is read.
py::array CheckImage(const py::handle& object)
{
    const std::string needs = "lumivex needs a 2-D numpy.ndarray of dtype uint8 (height x width, row 0 at the top)";
    if (!py::isinstance<py::array>(object))
        throw py::type_error(needs + ", got " + std::string(py::str(py::type::handle_of(object).attr("__name__"))));
    py::array array = py::reinterpret_borrow<py::array>(object);
    if (array.ndim() != 2)
        throw py::type_error(needs + ", got an array of " + std::to_string(array.ndim()) + " dimensions, shape " +
                             std::string(py::str(array.attr("shape"))));
    if (array.dtype().kind() != 'u' || array.dtype().itemsize() != 1)
        throw py::type_error(needs + ", got dtype " + std::string(py::str(array.dtype())) +
                             " (convert with numpy.clip(x, 0, 255).astype(numpy.uint8) if the values are levels)");
    const py::ssize_t height = array.shape(0);
    const py::ssize_t width = array.shape(1);
    if (height < 1 || width < 1)
        throw py::value_error("lumivex needs an image of at least 1 x 1 pixels, got shape " +
                              std::string(py::str(array.attr("shape"))));
    // The operations count pixels in int.
    if (height > INT_MAX || width > INT_MAX || height * width > static_cast<py::ssize_t>(INT_MAX))
        throw py::value_error("lumivex takes images of fewer than 2^31 pixels");
    return array;
}

// The buffer of the last source whose rows this thread turned bottom-up, kept
// for the next call: such a source is only read by the operation and freed
// after it, and reusing its memory spares each call the first touch of a fresh
// whole-image buffer, which on virtual machines costs about 5 ms per 12 MB,
// more than the quicker operations themselves. Buffers above kMaxCachedBytes
// are not kept.
constexpr std::size_t kMaxCachedBytes = std::size_t{256} << 20;

struct CachedBuffer {
    std::unique_ptr<std::uint8_t[]> bits;
    std::size_t size = 0;
};

thread_local CachedBuffer t_sourceBuffer;

// A source image whose buffer comes from, and goes back to, the thread's cache.
class CachedSource {
public:
    CachedSource() = default;
    ~CachedSource()
    {
        if (image.m_pBits && m_size <= kMaxCachedBytes && m_size >= t_sourceBuffer.size) {
            t_sourceBuffer.bits = std::move(image.m_pBits);
            t_sourceBuffer.size = m_size;
        }
    }
    CachedSource(const CachedSource&) = delete;
    CachedSource& operator=(const CachedSource&) = delete;

    // A buffer of at least count bytes: the cached one if it is large enough.
    std::unique_ptr<std::uint8_t[]> Take(std::size_t count)
    {
        if (t_sourceBuffer.bits && t_sourceBuffer.size >= count) {
            m_size = t_sourceBuffer.size;
            t_sourceBuffer.size = 0;
            return std::move(t_sourceBuffer.bits);
        }
        m_size = count;
        return TryMakeLargeArray<std::uint8_t>(count);
    }

    CDibImage image;

private:
    std::size_t m_size = 0;
};

// Copies array's rows (any strides) into the packed buffer bits, bottom-up
// when turned is true. Call without the GIL.
void CopyRows(const py::array& array, std::uint8_t* bits, bool turned)
{
    const int height = static_cast<int>(array.shape(0));
    const int width = static_cast<int>(array.shape(1));
    const py::ssize_t rowStride = array.strides(0);
    const py::ssize_t columnStride = array.strides(1);
    const auto* data = static_cast<const std::uint8_t*>(array.data());
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = data + rowStride * y;
        std::uint8_t* out = bits + static_cast<std::size_t>(turned ? height - 1 - y : y) * width;
        if (columnStride == 1) {
            std::memcpy(out, in, static_cast<std::size_t>(width));
        } else {
            for (int x = 0; x < width; ++x)
                out[x] = in[columnStride * x];
        }
    }
}

// Fills image from array (already checked), its rows turned over unless turned
// is false, without the GIL.
// Any strides are read as they are: a non-contiguous array costs no extra copy.
// With a cache the image borrows its buffer (the image must then not outlive it).
void ReadImage(const py::array& array, CDibImage& image, CachedSource* cache = nullptr, bool turned = true)
{
    const int height = static_cast<int>(array.shape(0));
    const int width = static_cast<int>(array.shape(1));
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::unique_ptr<std::uint8_t[]> bits = cache ? cache->Take(count) : TryMakeLargeArray<std::uint8_t>(count);
    if (!bits)
        throw std::bad_alloc();
    {
        py::gil_scoped_release release;
        CopyRows(array, bits.get(), turned);
    }
    image.m_pBitmap.reset();
    image.m_pHistogram.reset();
    image.m_pBits = std::move(bits);
    image.m_nWidth = width;
    image.m_nHeight = height;
}

// Swaps rows y and height - 1 - y of a packed buffer: bottom-up becomes top-down.
void FlipRows(std::uint8_t* bits, int width, int height)
{
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int y = 0; y < height / 2; ++y) {
        std::uint8_t* a = bits + static_cast<std::size_t>(y) * width;
        std::uint8_t* b = bits + static_cast<std::size_t>(height - 1 - y) * width;
        std::memcpy(row.data(), a, row.size());
        std::memcpy(a, b, row.size());
        std::memcpy(b, row.data(), row.size());
    }
}

// Hands image's buffer to a new array, flipped to top-down in place (call without the GIL).
struct FlippedBuffer {
    std::uint8_t* bits;
    int width;
    int height;
};

FlippedBuffer TakeFlipped(CDibImage& image)
{
    FlipRows(image.m_pBits.get(), image.m_nWidth, image.m_nHeight);
    return {image.m_pBits.release(), image.m_nWidth, image.m_nHeight};
}

py::array_t<std::uint8_t> ToArray(const FlippedBuffer& buffer)
{
    py::capsule owner(buffer.bits, [](void* bits) { delete[] static_cast<std::uint8_t*>(bits); });
    return py::array_t<std::uint8_t>({static_cast<py::ssize_t>(buffer.height), static_cast<py::ssize_t>(buffer.width)},
                                     {static_cast<py::ssize_t>(buffer.width), static_cast<py::ssize_t>(1)}, buffer.bits,
                                     owner);
}

// --- Commands and values -----------------------------------------------------

// The gray image itself (kGrayCommand) is a command without a row of the table.
constexpr std::string_view kGray = kGrayCommand.cliName;

// The screen a command reads (ScreenOptions(): JGACE's) is a process-wide
// setting; each call carries its own, as keywords named like the options.
// Serializes the runs that read the screen, each with the screen it was given.
std::mutex g_screenMutex;

std::string KeywordName(std::string_view cliName)
{
    std::string name(cliName);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

const CommandSpec* FindCommandOrThrow(const std::string& name)
{
    if (name == kGray)
        return nullptr;
    std::string cliName = name;
    std::replace(cliName.begin(), cliName.end(), '_', '-');
    const CommandSpec* command = FindCommandByCliName(cliName);
    if (!command)
        throw py::value_error("Unknown command '" + name + "' (lumivex.commands() lists them).");
    return command;
}

py::object ValueToPython(const ParamValue& value)
{
    if (const int* i = std::get_if<int>(&value))
        return py::int_(*i);
    if (const std::uint8_t* b = std::get_if<std::uint8_t>(&value))
        return py::int_(static_cast<int>(*b));
    // A float shows as the dialog shows it ("%.6g": 0.7, not 0.699999988), and
    // that text reads back as the same float.
    if (std::holds_alternative<float>(value))
        return py::float_(std::stod(FormatParamValue(value)));
    return py::bool_(std::get<bool>(value));
}

const char* TypeName(ParamType type)
{
    switch (type) {
    case ParamType::Int:
        return "int";
    case ParamType::Byte:
        return "int";
    case ParamType::Float:
        return "float";
    case ParamType::Bool:
        return "bool";
    }
    return "";
}

// The text a keyword value stands for, as a user would type it on the command
// line, so that the field rules read it and report exactly as they do there.
std::string ValueText(const ParamSpec& spec, const py::handle& handle, const std::string& keyword)
{
    const py::object value = py::reinterpret_borrow<py::object>(handle);
    const bool isBool = py::isinstance<py::bool_>(value);
    const py::module_ numbers = py::module_::import("numbers");
    const bool isIntegral = py::isinstance(value, numbers.attr("Integral"));
    const bool isReal = py::isinstance(value, numbers.attr("Real"));
    switch (spec.type) {
    case ParamType::Bool:
        if (isBool || (isIntegral && (py::int_(value).cast<long long>() == 0 || py::int_(value).cast<long long>() == 1)))
            return py::int_(value).cast<long long>() ? "1" : "0";
        throw py::type_error(keyword + " takes True or False");
    case ParamType::Int:
    case ParamType::Byte:
        if (isBool || !isIntegral)
            throw py::type_error(keyword + " takes an integer, got " +
                                 std::string(py::str(py::type::handle_of(value).attr("__name__"))));
        return std::string(py::str(py::int_(value)));
    case ParamType::Float:
        if (isBool || !isReal)
            throw py::type_error(keyword + " takes a number, got " +
                                 std::string(py::str(py::type::handle_of(value).attr("__name__"))));
        // repr gives the shortest text that reads back as the same double.
        return std::string(py::repr(py::float_(value)));
    }
    return {};
}

struct CommandCall {
    const CommandSpec* command = nullptr;  // null: gray
    ParamValues values;
    ScreenMetrics screen;
};

int PositiveInt(const py::handle& handle, const std::string& keyword)
{
    const py::object value = py::reinterpret_borrow<py::object>(handle);
    const py::module_ numbers = py::module_::import("numbers");
    if (py::isinstance<py::bool_>(value) || !py::isinstance(value, numbers.attr("Integral")))
        throw py::type_error(keyword + " takes an integer");
    const py::int_ number(value);
    if (number < py::int_(1) || number > py::int_(INT_MAX))
        throw py::value_error(keyword + " needs a positive integer.");
    return number.cast<int>();
}

CommandCall ReadCall(const std::string& name, const py::dict& params)
{
    CommandCall call;
    call.command = FindCommandOrThrow(name);
    if (call.command)
        call.values = call.command->Defaults();
    for (const auto& [key, value] : params) {
        const std::string keyword = py::str(key);
        std::string cliName = keyword;
        std::replace(cliName.begin(), cliName.end(), '_', '-');
        const ScreenOption* screenOption = call.command && call.command->readsScreen ? FindScreenOption(cliName) : nullptr;
        if (screenOption) {
            call.screen.*screenOption->field = PositiveInt(value, keyword);
            continue;
        }
        const ParamSpec* spec = call.command ? call.command->FindParam(cliName) : nullptr;
        if (!spec)
            throw py::type_error(KeywordName(call.command ? call.command->cliName : kGray) +
                                 "() got an unexpected keyword argument '" + keyword + "'");
        const std::string text = ValueText(*spec, value, keyword);
        if (spec->type == ParamType::Bool) {
            call.values.Value(cliName) = text == "1";
            continue;
        }
        if (auto error = ReadParamValue(*spec, text, call.values.Value(cliName)))
            throw py::value_error(*error + " (" + keyword + "=" + text + ")");
    }
    return call;
}

void ApplyThreads(const py::object& threads)
{
    if (!threads.is_none())
        SetWorkerThreadCount(PositiveInt(threads, "threads"));
}

std::int64_t MicrosecondsOf(std::int64_t ticks)
{
    return ticks / 10;
}

// Whether a command's result turns upside down with its source: then it runs on
// the array's top-down rows as they stand and writes the returned array
// directly. True of every operation whose output pixel reads the image's
// histogram or range, or a window or mask of odd size centred on it and cut
// alike at opposite edges; not of even masks, which reach one row further
// upward than downward, nor of JGACE, whose block grid starts at the bottom row.
bool RowOrderFree(const CommandSpec& command, const ParamValues& values)
{
    const std::string_view name = command.cliName;
    if (name == "jgace")
        return false;
    if (name == "lowpass" || name == "unsharp")
        return values.Int("mask") % 2 != 0;
    return true;
}

// --- Functions of the module ---------------------------------------------------

// The call on the array through the pipeline's step, without the GIL: the
// result (top-down), the title suffix and the seconds; a refusal raises
// ValueError. The returned array is the one image a call allocates; the
// operation writes it, bottom-up rows turned top-down in place afterwards.
// Only a command that depends on the row order, or a non-contiguous array,
// costs a copy of the source (its rows turned bottom-up).
py::tuple RunCommandOnArray(const std::string& name, const py::handle& image, const py::dict& params,
                            const py::object& threads)
{
    const CommandCall call = ReadCall(name, params);
    const py::array array = CheckImage(image);
    ApplyThreads(threads);
    const int height = static_cast<int>(array.shape(0));
    const int width = static_cast<int>(array.shape(1));
    py::array_t<std::uint8_t> result({static_cast<py::ssize_t>(height), static_cast<py::ssize_t>(width)});
    const GrayTarget out{result.mutable_data(), width, height};

    if (!call.command) {
        // gray: the image as it is, as lumivex-cli writes it.
        {
            py::gil_scoped_release release;
            CopyRows(array, out.bits, false);
        }
        return py::make_tuple(result, std::string(), 0.0);
    }

    // A non-contiguous array is packed first; its rows are turned over only
    // where the command depends on their order.
    const bool contiguous = (array.flags() & py::array::c_style) != 0;
    const bool turned = !RowOrderFree(*call.command, call.values);
    CachedSource packed;
    GrayView source{static_cast<const std::uint8_t*>(array.data()), width, height};
    if (turned || !contiguous) {
        ReadImage(array, packed.image, &packed, turned);
        source = packed.image.View();
    }

    std::optional<CommandResult> outcome;
    std::string messagesText;
    {
        py::gil_scoped_release release;
        ThreadMessages messages;
        std::unique_lock<std::mutex> screenLock(g_screenMutex, std::defer_lock);
        if (call.command->readsScreen) {
            screenLock.lock();
            SetScreenMetrics(call.screen);
        }
        outcome = RunCommandInto(*call.command, source, out, "", call.values);
        if (outcome && turned)
            FlipRows(out.bits, width, height);
        messagesText = messages.Text();
    }
    if (!outcome)
        throw py::value_error(messagesText.empty() ? std::string(msg::kOperationRefused) : messagesText);
    // What a command that went on says anyway (a combination command whose
    // filtering could not run), where lumivex-cli writes it to stderr.
    if (!messagesText.empty() && PyErr_WarnEx(PyExc_RuntimeWarning, messagesText.c_str(), 1) != 0)
        throw py::error_already_set();
    return py::make_tuple(result, outcome->title, static_cast<double>(MicrosecondsOf(outcome->elapsedTicks)) / 1e6);
}

py::dict ParamDescription(const CommandSpec& command, const ParamSpec& spec)
{
    py::dict param;
    param["name"] = KeywordName(spec.cliName);
    param["type"] = TypeName(spec.type);
    param["default"] = ValueToPython(spec.defaultValue);
    param["minimum"] = spec.minimum ? py::object(spec.type == ParamType::Float
                                                     ? py::object(py::float_(*spec.minimum))
                                                     : py::object(py::int_(static_cast<long long>(*spec.minimum))))
                                    : py::object(py::none());
    param["maximum"] = spec.maximum ? py::object(spec.type == ParamType::Float
                                                     ? py::object(py::float_(*spec.maximum))
                                                     : py::object(py::int_(static_cast<long long>(*spec.maximum))))
                                    : py::object(py::none());
    if (spec.type == ParamType::Byte && !spec.minimum) {
        param["minimum"] = py::int_(0);
        param["maximum"] = py::int_(255);
    }
    param["label"] = std::string(ParamLabel(command, spec));
    param["cli"] = "--" + std::string(spec.cliName);
    return param;
}

py::dict ScreenParam(const ScreenOption& option)
{
    py::dict param;
    param["name"] = KeywordName(option.cliName);
    param["type"] = "int";
    param["default"] = ScreenMetrics{}.*option.field;
    param["minimum"] = 1;
    param["maximum"] = py::none();
    param["label"] = std::string(option.label);
    param["cli"] = "--" + std::string(option.cliName);
    return param;
}

py::list CommandList()
{
    py::list list;
    py::dict gray;
    gray["name"] = kGray;
    gray["cli"] = kGray;
    gray["prompt"] = std::string(kGrayCommand.prompt);
    gray["menu"] = py::none();
    gray["params"] = py::list();
    gray["suffix"] = "";
    list.append(gray);
    for (const CommandSpec& command : Commands()) {
        py::dict entry;
        entry["name"] = KeywordName(command.cliName);
        entry["cli"] = std::string(command.cliName);
        entry["prompt"] = std::string(command.prompt);
        std::string menu = std::string(command.menu) + " > " + std::string(command.item);
        menu.erase(std::remove(menu.begin(), menu.end(), '&'), menu.end());
        entry["menu"] = menu;
        py::list params;
        for (const ParamSpec& spec : command.params)
            params.append(ParamDescription(command, spec));
        if (command.readsScreen)
            for (const ScreenOption& option : ScreenOptions())
                params.append(ScreenParam(option));
        entry["params"] = params;
        entry["suffix"] = command.suffix(command.Defaults());
        list.append(entry);
    }
    return list;
}

std::string SuffixFor(const std::string& name, const py::dict& params)
{
    const CommandCall call = ReadCall(name, params);
    return call.command ? call.command->suffix(call.values) : std::string();
}

// The table of stretch, ghe or tghe for a histogram of 256 counts (a whole image's).
py::array_t<std::uint8_t> LevelTableFor(const std::string& name, const py::array_t<long long, py::array::forcecast>& counts,
                                        const py::dict& params)
{
    const CommandCall call = ReadCall(name, params);
    if (counts.ndim() != 1 || counts.shape(0) != 256)
        throw py::type_error("level_table needs 256 counts");
    LevelHistogram histogram{};
    for (int level = 0; level < 256; ++level) {
        histogram[level] = counts.at(level);
        if (histogram[level] < 0)
            throw py::value_error("level_table needs counts of at least 0");
    }
    LevelTable table;
    const std::string_view cli = call.command ? call.command->cliName : kGray;
    if (cli == "stretch")
        table = StretchTable(histogram, call.values.Int("percentage"));
    else if (cli == "ghe")
        table = GheTable(histogram);
    else if (cli == "tghe")
        table = TgheTable(histogram, call.values.Byte("threshold"));
    else
        throw py::value_error(name + " is not made by one table from the histogram (stretch, ghe and tghe are).");
    py::array_t<std::uint8_t> out(256);
    std::memcpy(out.mutable_data(), table.data(), table.size());
    return out;
}

// CLHE of a block of a larger picture with that picture's histogram (a
// Dask reduction): exact wherever the block holds the pixel's whole window.
py::array_t<std::uint8_t> ClheBlock(const py::handle& image, const py::array_t<long long, py::array::forcecast>& counts,
                                    const py::dict& params, const py::object& threads)
{
    const CommandCall call = ReadCall("clhe", params);
    if (counts.ndim() != 1 || counts.shape(0) != 256)
        throw py::type_error("clhe_block needs 256 counts");
    LevelHistogram whole{};
    for (int level = 0; level < 256; ++level)
        whole[level] = counts.at(level);
    const py::array array = CheckImage(image);
    ApplyThreads(threads);
    CDibImage block;
    ReadImage(array, block);
    std::optional<FlippedBuffer> out;
    std::string refusal;
    {
        py::gil_scoped_release release;
        ThreadMessages messages;
        if (ClheWithHistogram(block, call.values.Int("window"), call.values.Float("alpha"), whole))
            out = TakeFlipped(block);
        else
            refusal = messages.Text();
    }
    if (!out)
        throw py::value_error(refusal.empty() ? std::string(msg::kOperationRefused) : refusal);
    return ToArray(*out);
}

// The text names the path already; a filename attribute would make str() repeat it.
[[noreturn]] void RaiseOSError(const std::string& text)
{
    PyErr_SetString(PyExc_OSError, text.c_str());
    throw py::error_already_set();
}

py::array_t<std::uint8_t> Read(const std::string& path)
{
    CDibImage image;
    std::string details;
    bool ok;
    {
        py::gil_scoped_release release;
        ThreadMessages messages;
        ok = image.LoadFromFile(path) && image.ConvertToGray();
        details = messages.Text();
    }
    if (!ok) {
        std::string text = std::string(msg::kImageLoadError) + ": " + path;
        if (!details.empty())
            text += " (" + details + ")";
        RaiseOSError(text);
    }
    FlippedBuffer buffer;
    {
        py::gil_scoped_release release;
        buffer = TakeFlipped(image);
    }
    return ToArray(buffer);
}

void Write(const std::string& path, const py::handle& image)
{
    const py::array array = CheckImage(image);
    // The name's extension chooses the format, as on the command line.
    const std::optional<ImageFileType> type = ImageFileTypeOfName(path);
    if (!type)
        throw py::value_error("Cannot write '" + path + "': the file name must end in .bmp, .png, .tif or .tiff");
    CachedSource source;
    CDibImage& gray = source.image;
    ReadImage(array, gray, &source);
    bool ok;
    std::string details;
    {
        py::gil_scoped_release release;
        ThreadMessages messages;
        ok = gray.SaveAs(path, *type);
        details = messages.Text();
    }
    if (!ok) {
        const std::string text = details.empty() ? "Cannot write " + path : details;
        RaiseOSError(text);
    }
}

}  // namespace

PYBIND11_MODULE(_lumivex, m)
{
    m.doc() = "The compiled core of lumivex: use the functions of the lumivex package.";
    RouteMessages();
    m.def("run", &RunCommandOnArray, py::arg("command"), py::arg("image"), py::arg("params"), py::arg("threads") = py::none(),
          "Runs command on a 2-D uint8 array; returns (image, title suffix, seconds).");
    m.def("commands", &CommandList, "Every command with its parameters, from the command table.");
    m.def("title_suffix", &SuffixFor, py::arg("command"), py::arg("params"));
    m.def("level_table", &LevelTableFor, py::arg("command"), py::arg("histogram"), py::arg("params"));
    m.def("clhe_block", &ClheBlock, py::arg("image"), py::arg("histogram"), py::arg("params"),
          py::arg("threads") = py::none());
    m.def("read", &Read, py::arg("path"));
    m.def("write", &Write, py::arg("path"), py::arg("image"));
    m.def(
        "file_title", [](const std::string& path) { return FileTitle(path); }, py::arg("path"));
    m.def("batch_output_names", &BatchOutputNames, py::arg("titles"), py::arg("extension") = std::string(".bmp"));
    m.def(
        "message_texts",
        [] {
            py::dict texts;
            for (const msg::Text& entry : msg::kAll)
                texts[py::str(std::string(entry.name))] = std::string(entry.text);
            return texts;
        },
        "The program's fixed texts by name (core/message_texts.h), for the tests.");
}
