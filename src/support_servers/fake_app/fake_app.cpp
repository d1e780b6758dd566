// The installers, uninstallers and programs of the tests and the demo: one small program whose
// behaviour is written after its own bytes, so that it needs no arguments, as the launcher
// starts every program without any. FakeAppScript writes that behaviour; see its header for the
// commands. Standard C++ only, apart from finding, starting and ending itself.
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <spawn.h>
#include <sys/types.h>
#include <unistd.h>
// POSIX leaves the declaration of this to the program; start_detached passes it on so that a copy
// sees the same environment variables.
extern char** environ;
#endif

namespace fs = std::filesystem;

namespace {

// The file ends with the behaviour text, then this tag and the text's length as 8 hex digits.
constexpr char FOOTER_TAG[] = "BRXFAKE1";
// Eight characters of tag and eight hex digits, with no terminator between or after them.
constexpr std::size_t FOOTER_SIZE = 16;
// The exit status for a failed or unknown command, and for a program that carries no behaviour.
constexpr int FAILURE = 101;

// A program file taken apart by split_image. The footer is in neither part, so copy_to can put new
// behaviour after `program` without old text piling up from copy to copy.
struct Image {
    std::string program; // the bytes before the behaviour
    std::string behaviour;
};

// On Windows the conversion runs twice: once without a buffer to learn the length, then again to
// fill one of that length. The length of `text` is passed explicitly, so no terminator is counted
// into the result.
fs::path path_from_utf8(const std::string& text)
{
#if defined(_WIN32)
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.data(),
                                                                   int(text.size()), nullptr, 0)),
                      L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
    return fs::path(wide);
#else
    return fs::path(text);
#endif
}

// Takes the generic form of the path, so on Windows backslashes come out as "/". Values such as
// SELF_DIR can then be joined with "/name" in a script on either system.
std::string utf8_of(const fs::path& path)
{
#if defined(_WIN32)
    const std::wstring wide = path.generic_wstring();
    std::string text(static_cast<std::size_t>(WideCharToMultiByte(
                         CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), text.data(), int(text.size()),
                        nullptr, nullptr);
    return text;
#else
    return path.generic_string();
#endif
}

// Asks the system instead of using argv[0], which may be relative or chosen by whoever started the
// program. The path must lead to the real file, as the behaviour is read from its end.
fs::path own_path()
{
#ifdef _WIN32
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    buffer.resize(length);
    return fs::path(buffer);
#else
    return fs::read_symlink("/proc/self/exe");
#endif
}

// An unset variable gives an empty string, the same as one set to nothing.
std::string environment_value(const std::string& name)
{
#ifdef _WIN32
    const fs::path wide_name = path_from_utf8(name);
    const DWORD size = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    std::wstring value(size, L'\0');
    // The first call counts the terminator and the second does not, so the resize cuts it off: for
    // "abc" the first returns 4 and the second 3.
    value.resize(GetEnvironmentVariableW(wide_name.c_str(), value.data(), size));
    return utf8_of(fs::path(value));
#else
    const char* value = std::getenv(name.c_str());
    return value ? value : "";
#endif
}

bool read_whole(const fs::path& path, std::string& content)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream bytes;
    bytes << file.rdbuf();
    content = bytes.str();
    return true;
}

bool write_whole(const fs::path& path, const std::string& content, bool append = false)
{
    std::ofstream file(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    // A failed open or write leaves the stream in a failed state. The explicit close flushes what
    // is still buffered, so an error at that point also shows in the value returned.
    file << content;
    file.close();
    return bool(file);
}

// Writes beside the target and renames, so a test that waits for the file reads it whole.
bool write_atomically(const fs::path& path, const std::string& content)
{
    // Appends to the whole name, so "out.txt" becomes "out.txt.tmp" in the same folder, and the
    // rename does not have to cross file systems.
    fs::path temporary = path;
    temporary += ".tmp";
    if (!write_whole(temporary, content))
        return false;
    std::error_code error;
    fs::rename(temporary, path, error);
    return !error;
}

// Works backwards from the end of the file. With 1000 bytes of program and 20 of behaviour the
// file has 1036 bytes and the digits are 00000014, so the behaviour starts at 1036 - 16 - 20 =
// 1000.
bool split_image(const std::string& bytes, Image& image)
{
    if (bytes.size() < FOOTER_SIZE || bytes.compare(bytes.size() - FOOTER_SIZE, 8, FOOTER_TAG) != 0)
        return false;
    const std::size_t length =
        std::stoul(bytes.substr(bytes.size() - FOOTER_SIZE + 8, 8), nullptr, 16);
    // Without this check a length larger than the file would make the unsigned subtraction below
    // wrap round.
    if (length > bytes.size() - FOOTER_SIZE)
        return false;
    const std::size_t start = bytes.size() - FOOTER_SIZE - length;
    image.program = bytes.substr(0, start);
    image.behaviour = bytes.substr(start, length);
    return true;
}

// Must stay in step with split_image: the digits are padded to eight, so 255 becomes "000000ff",
// and the ninth byte of the buffer holds the terminator.
std::string footer_for(std::size_t length)
{
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08zx", length);
    return std::string(FOOTER_TAG) + digits;
}

// Splits a line into words: blanks separate them, double quotes hold blanks, and inside quotes
// a backslash takes the next character as it is, except \n and \r.
std::vector<std::string> words_of(const std::string& line)
{
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        if (i >= line.size())
            break;
        std::string word;
        // Only a quote at the start of a word opens a quoted one; further in, it is an ordinary
        // character. Thus append "a \"b\"" gives the two words append and a "b", and "" gives an
        // empty word, which is how a script passes an empty text.
        if (line[i] == '"') {
            ++i;
            while (i < line.size() && line[i] != '"') {
                if (line[i] == '\\' && i + 1 < line.size()) {
                    ++i;
                    word += line[i] == 'n' ? '\n' : line[i] == 'r' ? '\r' : line[i];
                } else {
                    word += line[i];
                }
                ++i;
            }
            // Steps over the closing quote. If the quote was never closed, the word is the rest of
            // the line and this goes one past its end, which the loop conditions allow for.
            ++i;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t')
                word += line[i++];
        }
        words.push_back(word);
    }
    return words;
}

// The counterpart of words_of: a quote or backslash gets a backslash before it, so a Windows path
// or a text with blanks is read back as one unchanged word.
std::string quoted(const std::string& text)
{
    std::string result = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            result += '\\';
        result += c;
    }
    return result + '"';
}

// The lines of the section `name`; the unnamed first section is the one a program runs.
std::vector<std::string> section_lines(const std::string& behaviour, const std::string& name)
{
    std::vector<std::string> lines;
    std::istringstream stream(behaviour);
    std::string line;
    // Starts empty, so lines before the first header belong to the section with the empty name,
    // which is what Runner::run asks for. Two sections of the same name are read as one, in the
    // order of the text.
    std::string current;
    while (std::getline(stream, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            current = line.substr(1, line.size() - 2);
            continue;
        }
        if (current == name)
            lines.push_back(line);
    }
    return lines;
}

// The behaviour of a copy: `section` becomes its own, with `variables` set first; the named
// sections go along unchanged.
std::string behaviour_for_copy(const std::string& behaviour, const std::string& section,
                               const std::map<std::string, std::string>& variables)
{
    // The order matters: the `set` lines and the chosen section come before any header, which
    // makes them the unnamed section of the copy. The old unnamed section is left out unless it is
    // the one chosen.
    std::string text;
    for (const auto& [name, value] : variables)
        text += "set " + name + ' ' + quoted(value) + '\n';
    for (const std::string& line : section_lines(behaviour, section))
        text += line + '\n';
    std::istringstream stream(behaviour);
    std::string line;
    // Turns true at the first header and stays so, which keeps the headers too. A copy can
    // therefore make a further copy from another named section.
    bool named = false;
    while (std::getline(stream, line)) {
        if (line.size() > 2 && line.front() == '[')
            named = true;
        if (named)
            text += line + '\n';
    }
    return text;
}

bool make_executable(const fs::path& path)
{
    std::error_code error;
    // Adds to the permissions already there instead of replacing them, so the group's and others'
    // bits stay as they were.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
    return !error;
}

// Returns as soon as the program has been started and does not wait for it. True says nothing
// about how the program ends.
bool start_detached(const fs::path& program)
{
#ifdef _WIN32
    // The quotes keep a path with blanks together as the first argument. The string has to be a
    // modifiable one, as CreateProcessW may write into its command line.
    std::wstring command_line = L"\"" + program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Closing the handles only gives up this process's hold on them; the new process runs on.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
#else
    // The copy stays in this process's group, as a Windows uninstaller's copy stays in its job.
    const std::string name = program.string();
    char* arguments[] = {const_cast<char*>(name.c_str()), nullptr};
    pid_t pid = 0;
    return posix_spawn(&pid, name.c_str(), nullptr, nullptr, arguments, environ) == 0;
#endif
}

[[noreturn]] void end_abnormally(bool crash)
{
#ifdef _WIN32
    // Exit codes with the top bit set are what Windows gives a program that crashed or was ended.
    TerminateProcess(GetCurrentProcess(), crash ? 0xC0000005u : 0xC000013Au);
#else
    // Restores the default action first, so that the signal ends the process even if a handler had
    // been set or the signal ignored. SIGKILL needs no such step, as it cannot be caught.
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(crash ? SIGSEGV : SIGKILL);
#endif
    // Keeps the promise of [[noreturn]] should the calls above come back.
    std::abort();
}

long process_id()
{
#ifdef _WIN32
    return long(GetCurrentProcessId());
#else
    return long(getpid());
#endif
}

// Carries out the unnamed section of a behaviour line by line. run() splits each line into words,
// expands the arguments and passes them to perform(), whose result decides whether the next line
// is reached. The variables live as long as the run, so a value set on one line is there for the
// later ones.
class Runner {
public:
    Runner(Image image, fs::path self_path, int argument_count)
        : image(std::move(image))
        , self(std::move(self_path))
        , argument_count(argument_count)
    {
        // Reads the member, not the parameter, which has been moved from by now.
        variables["SELF"] = utf8_of(self);
        variables["SELF_DIR"] = utf8_of(self.parent_path());
        variables["TEMP"] = utf8_of(fs::temp_directory_path());
    }

    int run()
    {
        for (const std::string& line : section_lines(image.behaviour, {})) {
            const std::vector<std::string> words = words_of(line);
            if (words.empty() || words.front().front() == '#')
                continue;
            std::vector<std::string> arguments;
            // Expansion comes after the split, so a value with blanks stays one argument. The
            // command name itself is not expanded.
            for (std::size_t i = 1; i < words.size(); ++i)
                arguments.push_back(expanded(words[i]));
            const int outcome = perform(words.front(), arguments);
            if (outcome >= 0)
                return outcome;
        }
        // A script that runs out of lines has succeeded; an empty behaviour ends here as well.
        return 0;
    }

private:
    // ${NAME}: a variable of this behaviour, else of the environment.
    std::string expanded(const std::string& word) const
    {
        std::string result;
        std::size_t i = 0;
        while (i < word.size()) {
            const std::size_t start = word.find("${", i);
            // A "${" without a closing brace is not a variable, and the rest of the word is kept
            // as it stands. With SELF_DIR set to /opt/app, "${SELF_DIR}/log" becomes
            // "/opt/app/log".
            const std::size_t end = start == std::string::npos ? start : word.find('}', start);
            if (end == std::string::npos) {
                result += word.substr(i);
                break;
            }
            result += word.substr(i, start - i);
            const std::string name = word.substr(start + 2, end - start - 2);
            const auto known = variables.find(name);
            result += known != variables.end() ? known->second : environment_value(name);
            // Goes on behind the brace in the original word, so a "${" inside a substituted value
            // is not expanded again.
            i = end + 1;
        }
        return result;
    }

    // Builds the copy from the bytes read at the start, not from the file, so it still works after
    // remove_self. The copy's ORIGIN_DIR is this program's SELF_DIR, since its own SELF_DIR will
    // be the folder it is written to.
    bool copy_to(const fs::path& target, const std::string& section)
    {
        const std::string behaviour =
            behaviour_for_copy(image.behaviour, section, {{"ORIGIN_DIR", variables["SELF_DIR"]}});
        return write_whole(target, image.program + behaviour + footer_for(behaviour.size())) &&
               make_executable(target);
    }

    std::string current_directory() const
    {
        std::error_code error;
        return utf8_of(fs::current_path(error));
    }

    // A negative result goes on with the next line; anything else is the exit status.
    int perform(const std::string& command, const std::vector<std::string>& arguments)
    {
        // A missing argument reads as an empty string, so a command with optional arguments has to
        // look at arguments.size() to tell the two apart.
        const auto argument = [&](std::size_t index) {
            return index < arguments.size() ? arguments[index] : std::string();
        };
        const fs::path target = path_from_utf8(argument(0));
        std::error_code error;
        bool done = true;
        if (command == "set") {
            variables[argument(0)] = argument(1);
        } else if (command == "record") {
            done = write_atomically(target, current_directory() + '\n' +
                                                std::to_string(argument_count) + '\n');
        } else if (command == "append_cwd") {
            done = write_whole(target, current_directory() + '\n', true);
        } else if (command == "append") {
            done = write_whole(target, argument(1) + '\n', true);
        } else if (command == "write") {
            done = write_atomically(target, argument(1));
        } else if (command == "write_pid") {
            done = write_atomically(target, std::to_string(process_id()) + '\n');
        } else if (command == "record_size") {
            done = write_atomically(target, std::to_string(fs::file_size(self, error)) + '\n');
        } else if (command == "mkdir") {
            fs::create_directories(target, error);
            done = !error;
        } else if (command == "remove") {
            // A file still in use, such as a program that has not quite exited on Windows, is
            // tried again for a while.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            // A file that is already missing gives false without an error, which ends the loop at
            // once; only a failed removal is tried again.
            while (!fs::remove(target, error) && error && fs::exists(target) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (command == "remove_tree") {
            fs::remove_all(target, error);
        } else if (command == "remove_folder_if_empty") {
            // For a folder that does not exist is_empty reports an error and false, so nothing is
            // removed and the script goes on.
            if (fs::is_empty(target, error))
                fs::remove(target, error);
        } else if (command == "copy_self") {
            done = copy_to(target, argument(1));
        } else if (command == "hand_off" || command == "start") {
            // The common uninstaller's way: a copy elsewhere does the work once this one exits.
            const fs::path folder =
                arguments.size() > 1 ? path_from_utf8(argument(1)) : fs::temp_directory_path();
            // The process id keeps copies made by programs running side by side apart. The name
            // ends in .exe on every system.
            const fs::path copy =
                folder / ("fake-app-copy-" + std::to_string(process_id()) + ".exe");
            done = copy_to(copy, argument(0)) && start_detached(copy);
            // Both commands share the work up to here. hand_off ends the program with success, so
            // lines after it run only if it failed to start the copy, and then not either, as a
            // failure ends the script; start falls through to the next line.
            if (done && command == "hand_off")
                return 0;
        } else if (command == "hold") {
            // The order is what a test relies on: the file is open before the marker appears, so
            // whoever sees the marker knows that the file is held. The stream closes at the end of
            // this branch, after the sleep.
            std::ifstream held(target, std::ios::binary);
            done = held.is_open() && write_whole(path_from_utf8(argument(1)), std::string());
            if (done)
                std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(argument(2))));
        } else if (command == "remove_self") {
            fs::remove(self, error);
        } else if (command == "replace_self_with_folder") {
            // The file has to go first, because the folder takes its very name. If it is still
            // there, create_directory fails and so does the command. The file inside keeps the
            // folder from being removed as an empty one.
            fs::remove(self, error);
            done = fs::create_directory(self, error) && write_whole(self / "in-use", {});
        } else if (command == "wait_for") {
            // Bounded, so that a failed test never leaves the program behind for long.
            const auto deadline =
                std::chrono::steady_clock::now() +
                std::chrono::seconds(arguments.size() > 1 ? std::stoi(argument(1)) : 60);
            // Running out of time does not count as a failure: the next line runs either way.
            while (!fs::exists(target, error) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (command == "sleep") {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::stol(argument(0))));
        } else if (command == "print") {
            std::cout << argument(0) << std::endl;
        } else if (command == "eprint") {
            std::cerr << argument(0) << std::endl;
        } else if (command == "exit") {
            return std::stoi(argument(0));
        } else if (command == "crash") {
            end_abnormally(true);
        } else if (command == "kill") {
            end_abnormally(false);
        } else {
            std::cerr << "fake app: unknown command " << command << std::endl;
            return FAILURE;
        }
        if (!done) {
            std::cerr << "fake app: " << command << " failed for " << argument(0) << std::endl;
            return FAILURE;
        }
        return -1;
    }

    Image image;
    fs::path self;
    // Without the program name, so 0 for a start with no arguments; `record` writes it for a test
    // to check.
    int argument_count;
    std::map<std::string, std::string> variables;
};

} // namespace

int main(int argc, char** argv)
{
    (void)argv;
    // The program reads its own file whole, since the behaviour can be found only from the end.
    // Run as built, without a footer, it stops here with a message.
    const fs::path self = own_path();
    std::string bytes;
    Image image;
    if (!read_whole(self, bytes) || !split_image(bytes, image)) {
        std::cerr << "fake app: no behaviour after the program's own bytes" << std::endl;
        return FAILURE;
    }
    bytes.clear();
    return Runner(std::move(image), self, argc - 1).run();
}
