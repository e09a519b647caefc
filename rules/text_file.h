// Whole files read for the text inputs: game files, test suites, book sources, the ini file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum TextFileReading : int {
    TEXT_FILE_READ       = 0,
    TEXT_FILE_MISSING    = 1,   // nothing by that name
    TEXT_FILE_DIRECTORY  = 2,
    TEXT_FILE_SPECIAL    = 3,   // a FIFO, device or socket
    TEXT_FILE_UNREADABLE = 4,   // a regular file that could not be opened or read
    TEXT_FILE_TOO_LARGE  = 5,   // more bytes than the limit
};

// The bytes of a regular file, at most `limit` of them, as they stand. Anything else is
// refused without being opened: opening a FIFO waits for a writer, and a device such as
// /dev/zero never ends. `bytes` holds nothing unless the file was read.
int ReadFileBytes(const std::string& path, std::string& bytes, std::size_t limit = SIZE_MAX);

// The same checks, then the file opened for reading in binary mode into `file` (null
// unless TEXT_FILE_READ), for readers that take it a piece at a time.
int OpenRegularFile(const std::string& path, std::FILE*& file);

// Text as the readers take it: a leading byte-order mark dropped, CRLF and a lone CR
// turned into LF.
std::string NormaliseText(const std::string& contents);

// ReadFileBytes with no limit, then NormaliseText.
int ReadTextFile(const std::string& path, std::string& text);

// The lines of a text without their line feeds: a last line without one counts, a final
// line feed opens no empty line.
std::vector<std::string> SplitLines(const std::string& text);
