/*
 * Turns one test-suite line into a position and the moves or mate expected of it. A single index
 * walks the line through four position fields, up to two counters and then the operations, which
 * are collected for later. A FEN built from the fields and counters sets up the position, and a
 * second pass over the operations reads their moves against it. The first failure ends the reading
 * with 0 and a reason.
 */
#include "rules/epd.h"

#include <cctype>
#include <cstdint>

#include "rules/fen.h"
#include "rules/number_text.h"
#include "rules/pgn.h"

namespace {

int Fail(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return 0;
}

// Allows six digits at most and no sign, so "-1", "1234567" and an empty text are turned down.
bool IsWholeNumber(const std::string& text) {
    if (text.empty() || text.size() > 6) return false;
    for (const char c : text)
        if (!std::isdigit((unsigned char)c)) return false;
    return true;
}

// The operands of one operation, split at blanks; a quoted operand keeps its blanks
// and semicolons. `at` ends past the operation's semicolon.
std::vector<std::string> ReadOperands(const std::string& line, std::size_t& at, bool& closed) {
    std::vector<std::string> operands;
    closed = false;
    while (at < line.size()) {
        const char c = line[at];
        if (c == ';') {
            ++at;
            closed = true;
            break;
        }
        if (std::isspace((unsigned char)c)) {
            ++at;
            continue;
        }
        std::string operand;
        // Inside quotes a semicolon is plain text: id "a; b"; yields the single operand a; b.
        if (c == '"') {
            ++at;
            while (at < line.size() && line[at] != '"')
                operand += line[at++];
            // A quote that is never closed takes the rest of the line, so no semicolon is found
            // and the caller refuses the operation.
            if (at < line.size()) ++at;
        } else {
            while (at < line.size() && line[at] != ';' && !std::isspace((unsigned char)line[at]))
                operand += line[at++];
        }
        operands.push_back(operand);
    }
    return operands;
}

}   // namespace

int IsEpdBlankLine(const std::string& line) {
    for (const char c : line) {
        if (c == '#') return 1;
        if (!std::isspace((unsigned char)c)) return 0;
    }
    return 1;
}

// The record is cleared first and then filled step by step, so after a 0 it may hold only part of
// the line.
int ReadEpdRecord(const std::string& line, EpdRecord& record, std::string* error) {
    record         = EpdRecord{};
    std::size_t at = 0;
    // The four position fields.
    std::string fields[4];
    for (std::string& field : fields) {
        while (at < line.size() && std::isspace((unsigned char)line[at]))
            ++at;
        while (at < line.size() && !std::isspace((unsigned char)line[at]))
            field += line[at++];
        if (field.empty()) return Fail(error, "fewer than four position fields");
    }
    // Some suites carry the FEN's two counters after them; an operation may set them too.
    std::string halfmove = "0", fullmove = "1";
    for (std::string* counter : {&halfmove, &fullmove}) {
        std::size_t next = at;
        while (next < line.size() && std::isspace((unsigned char)line[next]))
            ++next;
        std::size_t end = next;
        while (end < line.size() && std::isdigit((unsigned char)line[end]))
            ++end;
        // The index moves on only past a whole number, so an operation name is left for the loop
        // below. With "- 3 20 bm e4;" the counters become 3 and 20; with "- bm e4;" they stay 0
        // and 1.
        if (end == next ||
            (end < line.size() && !std::isspace((unsigned char)line[end]) && line[end] != ';'))
            break;
        *counter = line.substr(next, end - next);
        at       = end;
    }

    struct Operation {
        std::string              code;
        std::vector<std::string> operands;
    };
    // Collected before the position is set up, because hmvc or fmvn may stand after bm, yet moves
    // can only be read on the finished position.
    std::vector<Operation> operations;
    while (at < line.size()) {
        while (at < line.size() && std::isspace((unsigned char)line[at]))
            ++at;
        if (at >= line.size()) break;
        std::string code;
        while (at < line.size() && (std::isalnum((unsigned char)line[at]) || line[at] == '_'))
            code += line[at++];
        // A stray semicolon ends up here as an empty name. Refusing it also means that each round
        // of the loop moves forward.
        if (code.empty() || !std::isalpha((unsigned char)code[0]))
            return Fail(error, "bad operation at column " + std::to_string(at + 1));
        bool      closed = false;
        Operation operation{code, ReadOperands(line, at, closed)};
        if (!closed) return Fail(error, "operation '" + code + "' without its ';'");
        // Overrides the counter read after the fields. The last hmvc wins, and an operand that is
        // not a whole number is ignored.
        if (code == "hmvc" && !operation.operands.empty() && IsWholeNumber(operation.operands[0]))
            halfmove = operation.operands[0];
        if (code == "fmvn" && !operation.operands.empty() && IsWholeNumber(operation.operands[0]))
            fullmove = operation.operands[0];
        operations.push_back(std::move(operation));
    }

    const std::string fen = fields[0] + " " + fields[1] + " " + fields[2] + " " + fields[3] + " " +
                            halfmove + " " + fullmove;
    std::string reason;
    // Chess960 is chosen from the text itself, for instance when the castling field names rooks by
    // file, as in "HAha".
    if (!SetUpPosition(fen.c_str(), record.position, &reason, FenNeedsChess960(fen.c_str())))
        return Fail(error, "bad position: " + reason);

    for (const Operation& operation : operations) {
        if (operation.code == "id") {
            if (!operation.operands.empty()) record.id = operation.operands[0];
            continue;
        }
        if (operation.code == "dm") {
            std::int64_t moves = 0;
            if (operation.operands.size() != 1 ||
                ReadInteger(operation.operands[0], 1, 500, moves) != NUMBER_IN_RANGE)
                return Fail(error, "'dm' needs the number of moves, from 1 to 500");
            record.mate_in = int(moves);
            continue;
        }
        const bool best = operation.code == "bm";
        // Other operation names are skipped here, though their form was already checked above.
        if (!best && operation.code != "am") continue;
        if (operation.operands.empty())
            return Fail(error, "'" + operation.code + "' without a move");
        // Move and text are added in pairs, so one index fits both lists. A repeated bm adds to
        // them, and one bad move rejects the record.
        for (const std::string& text : operation.operands) {
            Move      move    = NoMove;
            const int reading = ReadPgnMove(text, record.position, &move);
            if (reading != PGN_MOVE_READ)
                return Fail(error,
                            std::string(reading == PGN_MOVE_ILLEGAL ? "illegal" : "unreadable") +
                                " move '" + text + "' in '" + operation.code + "'");
            (best ? record.best_moves : record.avoid_moves).push_back(move);
            (best ? record.best_texts : record.avoid_texts).push_back(text);
        }
    }
    // A mate_in of 0 can stand for "no dm" because the range above starts at 1.
    if (record.best_moves.empty() && record.avoid_moves.empty() && record.mate_in == 0)
        return Fail(error, "no 'bm', 'am' or 'dm' operation");
    return 1;
}
