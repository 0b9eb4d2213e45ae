// The names the documents give in backticks, checked against the sources:
// a file or folder must exist where the document says, a preset must be
// one of CMakePresets.json's, and a code name (a function, type, constant,
// test program or variable) must be a word of the code, scripts or build
// files.  A rename that leaves a document behind fails here, as a call left
// behind fails the build.  Commands, options and patterns (anything with a
// space, a leading '/' or '-', a file kind such as .deb, or a placeholder) are examples, not
// names, and are left to the documents' example tests.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path root = CATPATH_SOURCE_DIR;

std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The spans in backticks outside fenced code blocks, with their lines.
std::vector<std::pair<int, std::string>> backticked(const std::string& text) {
    std::vector<std::pair<int, std::string>> spans;
    std::istringstream lines(text);
    std::string line;
    bool fenced = false;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (line.rfind("```", 0) == 0) {
            fenced = !fenced;
            continue;
        }
        if (fenced)
            continue;
        for (std::size_t open = line.find('`'); open != std::string::npos;) {
            const std::size_t close = line.find('`', open + 1);
            if (close == std::string::npos)
                break;
            spans.emplace_back(number, line.substr(open + 1, close - open - 1));
            open = line.find('`', close + 1);
        }
    }
    return spans;
}

bool is_code_file(const fs::path& path) {
    static const std::set<std::string> kinds = {".h",   ".cpp",  ".c",  ".sh", ".cmake",
                                                ".txt", ".json", ".in", ".1",  ""};
    return kinds.count(path.extension().string()) != 0;
}

// Every word of the code, scripts and build files (the documents and this
// test left out, so that a name only they still give is not found).
const std::set<std::string>& code_words() {
    static const std::set<std::string> words = [] {
        std::set<std::string> found;
        const std::regex word("[A-Za-z_][A-Za-z0-9_]*");
        const auto take = [&](const fs::path& path) {
            const std::string text = read_file(path);
            for (auto w = std::sregex_iterator(text.begin(), text.end(), word);
                 w != std::sregex_iterator(); ++w)
                found.insert(w->str());
        };
        for (const char* folder : {"src", "tests", "bench", "cmake", "packaging", ".ci"}) {
            for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
                if (entry.is_regular_file() && is_code_file(entry.path()) &&
                    entry.path().filename() != "docs_names_test.cpp" &&
                    entry.path().string().find("/corpus/") == std::string::npos)
                    take(entry.path());
            }
        }
        for (const char* file : {"CMakeLists.txt", "CMakePresets.json", "catpath.1.in"})
            take(root / file);
        return found;
    }();
    return words;
}

// Paths of every file and folder of the sources, relative to the root.
const std::vector<std::string>& source_paths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> found;
        for (auto entry = fs::recursive_directory_iterator(root);
             entry != fs::recursive_directory_iterator(); ++entry) {
            const std::string name = entry->path().filename().string();
            if (entry->is_directory() && (name == "build" || name == ".git")) {
                entry.disable_recursion_pending();
                continue;
            }
            found.push_back(fs::relative(entry->path(), root).generic_string() +
                            (entry->is_directory() ? "/" : ""));
        }
        return found;
    }();
    return paths;
}

// A path a document gives exists as it stands from the root, or as the
// end of a path inside the sources (design.md names `reader.{h,cpp}` in
// its section on src/streams/).
bool path_exists(const std::string& given) {
    for (const std::string& path : source_paths()) {
        if (path == given)
            return true;
        if (path.size() > given.size() &&
            path.compare(path.size() - given.size(), given.size(), given) == 0 &&
            path[path.size() - given.size() - 1] == '/')
            return true;
    }
    return false;
}

// "reader.{h,cpp}": reader.h and reader.cpp.
std::vector<std::string> expand_braces(const std::string& given) {
    const std::size_t open = given.find('{');
    const std::size_t close = given.find('}');
    if (open == std::string::npos || close == std::string::npos)
        return {given};
    std::vector<std::string> paths;
    std::istringstream choices(given.substr(open + 1, close - open - 1));
    for (std::string choice; std::getline(choices, choice, ',');)
        paths.push_back(given.substr(0, open) + choice + given.substr(close + 1));
    return paths;
}

bool is_preset(const std::string& name) {
    static const std::string presets = read_file(root / "CMakePresets.json");
    return presets.find("\"name\": \"" + name + "\"") != std::string::npos;
}

// Names the documents give that belong to others: tools, instructions,
// architectures, the system's calls and types.  A name here is not looked
// for in the code.
const std::set<std::string> others_names = {
    // tools and commands
    "bash", "cat", "cut", "clang", "ctest", "mawk", "sudo", "expect", "cg_annotate",
    "dpkg-shlibdeps",
    // processor instructions and architectures
    "blsr", "tzcnt", "aarch64", "amd64", "arm64", "arm", "armhf", "i386", "i686", "x86_64",
    // the C and C++ libraries' and the system's names
    "memchr", "sysconf", "lseek", "sched_getaffinity", "string_view", "main",
    // CMake's and the build's
    "check_cxx_symbol_exists", "project", "CTEST_PARALLEL_LEVEL", "SOURCE_DATE_EPOCH", "PATH",
    // release files
    "BUILDINFO", "SHA256SUMS", "LICENSE", "catpath.txt"};

enum class Kind { example, path, preset, code_name };

Kind kind_of(const std::string& span) {
    static const std::regex code_name("[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_][A-Za-z0-9_]*)*(\\(\\))?");
    static const std::regex preset("[a-z0-9]+(-[a-z0-9_]+)+");
    if (span.empty() || span.find_first_of(" <>|*$'\"#=") != std::string::npos || span[0] == '/' ||
        span[0] == '-' || span.find("VERSION") != std::string::npos ||
        (span[0] == '.' && span.find('/') == std::string::npos))
        return Kind::example;
    if (std::regex_match(span, preset) && span.find('.') == std::string::npos)
        return Kind::preset;
    if (std::regex_match(span, code_name))
        return Kind::code_name;
    if (span.find('/') != std::string::npos || span.find('.') != std::string::npos)
        return Kind::path;
    return Kind::example;
}

// What is wrong with a span as a name ("" if nothing).
std::string fault_of(const std::string& span) {
    switch (kind_of(span)) {
    case Kind::example:
        return "";
    case Kind::preset:
        return is_preset(span) || others_names.count(span) != 0 ? "" : "no such preset";
    case Kind::path: {
        if (others_names.count(span) != 0)
            return "";
        if (span.find('.') != std::string::npos && span.find('/') == std::string::npos &&
            !is_code_file(fs::path(expand_braces(span).front())) &&
            fs::path(span).extension() != ".md")
            return ""; // a file of a release or another system (catpath.exe, .deb)
        for (const std::string& path : expand_braces(span)) {
            if (!path_exists(path))
                return "no file or folder " + path;
        }
        return "";
    }
    case Kind::code_name: {
        std::string name = span;
        if (name.size() > 2 && name.compare(name.size() - 2, 2, "()") == 0)
            name.resize(name.size() - 2);
        if (others_names.count(name) != 0)
            return "";
        for (std::size_t start = 0; start != std::string::npos;) {
            const std::size_t end = name.find("::", start);
            const std::string part = name.substr(start, end - start);
            if (code_words().count(part) == 0)
                return "no such name in the code: " + part;
            start = end == std::string::npos ? end : end + 2;
        }
        return "";
    }
    }
    return "";
}

const char* const documents[] = {"README.md", "docs/design.md", "docs/performance.md",
                                 "tests/README.md"};

TEST(DocumentedNames, EveryNameIsWhereTheDocumentSays) {
    for (const char* document : documents) {
        for (const auto& [line, span] : backticked(read_file(root / document))) {
            const std::string fault = fault_of(span);
            EXPECT_EQ(fault, "") << document << ":" << line << ": `" << span << "`";
        }
    }
}

// The check itself, on names that are not there: each kind must be caught.
TEST(DocumentedNames, NamesThatAreNotThereAreCaught) {
    const std::map<std::string, std::string> cases = {
        {"run_record_lop", "no such name in the code: run_record_lop"},
        {"PieceOrder::nowhere_at_all", "no such name in the code: nowhere_at_all"},
        {"streams/reeder.{h,cpp}", "no file or folder streams/reeder.h"},
        {"reader.{h,cxx}", "no file or folder reader.cxx"},
        {"tests/unit/", ""},
        {"src/nowhere/", "no file or folder src/nowhere/"},
        {"linux-sparc", "no such preset"},
        {"linux-arm64", ""},
        {"cut_with_format", ""},
        {"catpath /S1", ""},
    };
    for (const auto& [span, fault] : cases)
        EXPECT_EQ(fault_of(span), fault) << "`" << span << "`";
}

} // namespace
