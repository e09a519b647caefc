/*
 * Turns a path into checked bytes, then normalised text, then lines. OpenRegularFile judges the
 * file type before opening, ReadFileBytes drains and closes the handle it gets, and ReadTextFile
 * passes those bytes to NormaliseText. SplitLines looks only for line feeds, so text with CR
 * endings must be normalised first.
 */
#include "rules/text_file.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

int OpenRegularFile(const std::string& path, std::FILE*& file) {
    file = nullptr;
    std::error_code                    code;
    // The error_code overload reports failure through the type instead of throwing; symbolic links
    // are followed to their target.
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    switch (status.type()) {
    case std::filesystem::file_type::regular:
        break;
    case std::filesystem::file_type::not_found:
        return TEXT_FILE_MISSING;
    case std::filesystem::file_type::directory:
        return TEXT_FILE_DIRECTORY;
    case std::filesystem::file_type::none:   // its kind could not be found out
    case std::filesystem::file_type::unknown:
        return TEXT_FILE_UNREADABLE;
    default:
        return TEXT_FILE_SPECIAL;
    }
    file = std::fopen(path.c_str(), "rb");
    return file ? TEXT_FILE_READ : TEXT_FILE_UNREADABLE;
}

int ReadFileBytes(const std::string& path, std::string& bytes, std::size_t limit) {
    bytes.clear();
    std::FILE* file = nullptr;
    if (const int opening = OpenRegularFile(path, file); opening != TEXT_FILE_READ) return opening;
    char        chunk[4096];
    std::size_t count  = 0;
    int         result = TEXT_FILE_READ;
    while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        // The size never exceeds the limit, so the subtraction cannot wrap: with limit 5000, a
        // first chunk of 4096 leaves 904.
        if (count > limit - bytes.size()) {
            result = TEXT_FILE_TOO_LARGE;
            break;
        }
        bytes.append(chunk, count);
    }
    // fread returns 0 at the end and on an error alike; only ferror, asked before the close,
    // separates them.
    if (result == TEXT_FILE_READ && std::ferror(file)) result = TEXT_FILE_UNREADABLE;
    std::fclose(file);
    if (result != TEXT_FILE_READ) bytes.clear();
    return result;
}

std::string NormaliseText(const std::string& contents) {
    const std::size_t start = contents.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string       text;
    text.reserve(contents.size());
    for (std::size_t i = start; i < contents.size(); ++i) {
        const char c = contents[i];
        if (c == '\r') {
            text += '\n';
            if (i + 1 < contents.size() && contents[i + 1] == '\n') ++i;
        } else {
            text += c;
        }
    }
    return text;
}

int ReadTextFile(const std::string& path, std::string& text) {
    std::string bytes;
    const int   reading = ReadFileBytes(path, bytes);
    // After a failed read bytes is empty, so text is emptied too.
    text                = NormaliseText(bytes);
    return reading;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t              start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        // Steps past the line feed: "a\n\nb" gives "a", "" and "b".
        start = end + 1;
    }
    return lines;
}
