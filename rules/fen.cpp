#include "rules/fen.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "frontend/output.h"
#include "hashing/hash_codes.h"

namespace {

// Longer messages are cut to this many characters by vsnprintf, which still ends them with a null.
constexpr int ErrorTextLimit = 100;

int Fail(std::string* error, const char* format, ...) TOLVAR_PRINTF(2, 3);
// Returns 0 so that a caller can report and leave in one statement; with a null `error` the text
// is not even formatted.
int Fail(std::string* error, const char* format, ...) {
    if (error) {
        char    text[ErrorTextLimit + 1];
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        *error = text;
    }
    return 0;
}

// A letter's index in PieceLetters is its piece code, the same table WriteFen reads in the other
// direction. The null character needs its own test because strchr would find the string's
// terminator, and '-' is refused so that it never passes for a piece.
int PieceCodeOfLetter(char letter) {
    const char* found = letter ? std::strchr(PieceLetters, letter) : nullptr;
    if (!found || letter == '-') return EMPTY;
    return int(found - PieceLetters);
}

// Leading decimal digits of a field; 0 when it starts with none.
int LeadingNumber(const char* field) {
    // There is no overflow check: the callers pass fields of at most four characters, so the value
    // stays at or below 9999.
    int value = 0;
    for (; *field >= '0' && *field <= '9'; ++field) value = value * 10 + (*field - '0');
    return value;
}

// Copies the field that starts at `index` into `field` (room for `longest` characters)
// and moves `index` past it and its blank. 0 when the field is empty or too long.
int ReadFenField(const char* text, int& index, const char* name, char* field, int longest,
                 bool blank_required, std::string* error) {
    const char* start = text + index;
    const char* blank = std::strchr(start, ' ');
    int         length;
    // With `blank_required`, a field that the text ends on counts as empty. Two blanks in a row
    // also give an empty field. On failure neither `index` nor `field` has changed.
    if (blank) length = int(blank - start);
    else length = blank_required ? 0 : int(std::strlen(start));
    if (length == 0 || length > longest)
        return Fail(error, "Illegal %s at position %d.", name, index);
    std::memcpy(field, start, std::size_t(length));
    field[length] = '\0';
    index += length + (blank ? 1 : 0);
    return 1;
}

// A right whose king or rook is not on its home square would let the move generator
// castle with a piece that is not there.
void ClearUnfoundedCastlingRights(Position& position) {
    char cleared[5];
    int  cleared_count = 0;
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const int state = position.castling[colour];
        if (state < CASTLE_KINGSIDE || state > CASTLE_BOTH) continue;
        const int  home       = colour == WHITE ? SQ_A1 : SQ_A8;
        const int  rook       = CodeOf(ROOK, colour);
        const bool chess960   = position.chess960 != 0;
        const int  king_home  = chess960 ? position.castle_king_home[colour] : home + 4;
        const int  king_rook  = chess960 ? position.castle_rook_home[colour][0] : home + 7;
        const int  queen_rook = chess960 ? position.castle_rook_home[colour][1] : home;
        const bool king_ok    = position.board[king_home] == CodeOf(KING, colour);
        int        kept       = CASTLE_NONE;
        if (state & CASTLE_KINGSIDE) {
            if (king_ok && position.board[king_rook] == rook) kept |= CASTLE_KINGSIDE;
            else cleared[cleared_count++] = colour == WHITE ? 'K' : 'k';
        }
        if (state & CASTLE_QUEENSIDE) {
            if (king_ok && position.board[queen_rook] == rook) kept |= CASTLE_QUEENSIDE;
            else cleared[cleared_count++] = colour == WHITE ? 'Q' : 'q';
        }
        position.castling[colour] = kept;
    }
    cleared[cleared_count] = '\0';
    if (cleared_count > 0)
        LogMessage(LOG_WARNING, "Castling rights %s do not match the position; cleared\n", cleared);
}

// An en passant square must lie just behind a pawn of the side that just moved, on the
// rank its double step passes, and be empty: otherwise capturing there would remove a
// piece that is not the opponent's pawn.
void ClearUnfoundedEnPassant(Position& position) {
    const int square = position.ep_square;
    // Zero stands for no en passant square. It is also the index of a1, which can never be one.
    if (square == 0) return;
    bool possible = false;
    if (square > 0 && IsOnBoard(square) && position.board[square] == EMPTY) {
        // One rank is 16 apart on this board. With White to move and e6 given, the rank index is 5
        // and the square 16 lower is e5, where the black pawn must stand.
        if (position.side_to_move == WHITE)
            possible = RankOf(square) == 5 && position.board[square - 16] == BLACK_PAWN;
        else
            possible = RankOf(square) == 2 && position.board[square + 16] == WHITE_PAWN;
    }
    if (possible) return;
    LogMessage(LOG_WARNING, "En passant square %c%c does not fit the position; ignored\n",
               'a' + FileOf(square), '1' + RankOf(square));
    position.ep_square = 0;
}

// The square of the colour's king on its home rank, or -1.
int KingOnHomeRank(const Position& position, int colour) {
    const int home = colour == WHITE ? SQ_A1 : SQ_A8;
    for (int file = 0; file < 8; ++file)
        if (position.board[home + file] == CodeOf(KING, colour)) return home + file;
    return -1;
}

// The outermost rook of the colour on its home rank on one side of the king, or -1.
int OutermostRook(const Position& position, int colour, int king, bool kingside) {
    const int home = colour == WHITE ? SQ_A1 : SQ_A8;
    const int step = kingside ? -1 : 1;
    for (int s = kingside ? home + 7 : home; s != king; s += step)
        if (position.board[s] == CodeOf(ROOK, colour)) return s;
    return -1;
}

// Chess960 castling field: KQkq name the outermost rook on that side of the king, a
// file letter (upper case for White) a rook on that file. Every right needs the king
// on its home rank and a rook of its colour there, on the named side.
int ReadChess960Castling(const char* field, Position& position, std::string* error) {
    if (std::strcmp(field, "-") == 0) return 1;
    // Written back in the same form: rook files only when no KQkq letter was used.
    position.shredder_fen = std::strpbrk(field, "KQkq") ? 0 : 1;
    for (const char* c = field; *c; ++c) {
        const int  colour = *c >= 'a' ? BLACK : WHITE;
        const char lower  = char(colour == WHITE ? *c - 'A' + 'a' : *c);
        const int  king   = KingOnHomeRank(position, colour);
        int        rook   = -1;
        if (king >= 0 && (lower == 'k' || lower == 'q')) {
            rook = OutermostRook(position, colour, king, lower == 'k');
        } else if (king >= 0 && lower >= 'a' && lower <= 'h') {
            const int square = (colour == WHITE ? SQ_A1 : SQ_A8) + (lower - 'a');
            if (position.board[square] == CodeOf(ROOK, colour)) rook = square;
        }
        if (rook < 0) return Fail(error, "Unexpected character %c in castling status.", *c);
        const int wing_bit = rook > king ? CASTLE_KINGSIDE : CASTLE_QUEENSIDE;
        std::int8_t& home  = position.castle_rook_home[colour][CastleWingIndex(wing_bit)];
        // A wing has one castling rook: a second letter for it must name the same one.
        if ((position.castling[colour] & wing_bit) && home != rook)
            return Fail(error, "Unexpected character %c in castling status.", *c);
        home                              = std::int8_t(rook);
        position.castle_king_home[colour] = std::int8_t(king);
        position.castling[colour] |= wing_bit;
    }
    return 1;
}

// The fields of a FEN text into the position, unchecked.
int ReadFenFields(const char* text, Position& position, std::string* error, bool chess960) {
    if (!text) text = "";
    position           = Position{};
    if (chess960) {
        // The standard squares until the castling field names others.
        position.chess960 = 1;
        for (int colour = WHITE; colour <= BLACK; ++colour) {
            const int home                       = colour == WHITE ? SQ_A1 : SQ_A8;
            position.castle_king_home[colour]    = std::int8_t(home + 4);
            position.castle_rook_home[colour][0] = std::int8_t(home + 7);
            position.castle_rook_home[colour][1] = std::int8_t(home);
        }
    }
    position.ep_square = 0;
    position.ply       = 1;
    bool slash_warned  = false;
    int  i             = 0;

    // Piece placement, rank 8 first.
    for (int r = 7; r >= 0; --r) {
        int  f          = 0;
        bool cut_short  = false;
        while (f < 8) {
            const char c = text[i];
            if (c == '\0') return Fail(error, "Unexpected end of FEN for Row %d, Column %d.", r, f);
            if (c >= '1' && c <= '8') {
                f += c - '0';
            } else if (const int code = PieceCodeOfLetter(c); code != EMPTY) {
                position.board[MakeSquare(f, r)] = std::int8_t(code);
                ++f;
            } else if (c == '/') {
                // A short row: its remaining squares stay empty and this slash separates it.
                if (!slash_warned)
                    LogMessage(LOG_WARNING, "Unexpected '/' at position %d in FEN: %s\n", i, text);
                slash_warned = true;
                cut_short    = true;
                ++i;
                break;
            } else {
                return Fail(error, "Unexpected character %c at FEN position %d.", c, i);
            }
            ++i;
        }
        if (cut_short) continue;
        const char separator = text[i];
        if (separator == '\0')
            return Fail(error, "Unexpected end of FEN for Row %d, Column %d.", r, f);
        if (r > 0 && separator != '/')
            return Fail(error, "Unexpected character %c at row separator for row %d", separator, r);
        ++i;
    }

    // Side to move.
    while (text[i] == ' ' || text[i] == '/') ++i;
    if (text[i] == '\0') return Fail(error, "Unexpected end of FEN when looking for side to move.");
    if (text[i] == 'w') position.side_to_move = WHITE;
    else if (text[i] == 'b') position.side_to_move = BLACK;
    else return Fail(error, "Unexpected character %c for side to move.", text[i]);
    ++i;
    if (text[i] != '\0' && text[i] != ' ')
        return Fail(error, "Unexpected character %c after side to move.", text[i]);

    // The optional fields: a missing or malformed one leaves it and the rest at their
    // defaults, and is not reported.
    if (text[i] == ' ') {
        ++i;
        char field[5];
        do {
            if (!ReadFenField(text, i, "castling availability", field, 4, true, nullptr)) break;
            if (chess960) {
                if (!ReadChess960Castling(field, position, error)) return 0;
            } else if (std::strcmp(field, "-") != 0) {
                for (const char* c = field; *c; ++c) {
                    int* state;
                    if (*c == 'K' || *c == 'Q') state = &position.castling[WHITE];
                    else if (*c == 'k' || *c == 'q') state = &position.castling[BLACK];
                    else return Fail(error, "Unexpected character %c in castling status.", *c);
                    if (*c == 'K' || *c == 'k') *state = CASTLE_KINGSIDE;
                    else *state = *state == CASTLE_KINGSIDE ? CASTLE_BOTH : CASTLE_QUEENSIDE;
                }
            }

            if (!ReadFenField(text, i, "en-passant availability", field, 2, true, nullptr)) break;
            if (std::strcmp(field, "-") != 0) {
                if (field[0] < 'a' || field[0] > 'h' || field[1] < '1' || field[1] > '8')
                    return Fail(error, "Unexpected en-passant availability.");
                position.ep_square = std::int8_t(MakeSquare(field[0] - 'a', field[1] - '1'));
            }

            if (!ReadFenField(text, i, "half move clock", field, 4, true, nullptr)) break;
            position.halfmove_clock = LeadingNumber(field);

            if (!ReadFenField(text, i, "move number", field, 4, false, nullptr)) break;
            const int move_number = LeadingNumber(field);
            if (move_number == 0) break;
            position.ply = 2 * move_number - (position.side_to_move == WHITE ? 1 : 0);
        } while (false);
    }
    return 1;
}

}   // namespace

int ReadFen(const char* text, Position& position, std::string* error, bool chess960) {
    return ReadFenFields(text, position, error, chess960) && ValidatePosition(position, error);
}

int SetUpPosition(const char* text, Position& position, std::string* error, bool chess960) {
    return ReadFenFields(text, position, error, chess960) && InstallPosition(position, error);
}

// Expects the board, side to move, castling states and en passant square to be set. The castling
// and en passant fields may be corrected rather than refused, so a hash has to be computed after
// this call. On failure the position is left partly updated.
int ValidatePosition(Position& position, std::string* error) {
    // 1. Count pieces by colour and kind, and find the kings.
    int counts[2][8] = {};
    position.king_square[WHITE] = position.king_square[BLACK] = -1;
    for (int square = 0; square < 128; ++square) {
        if (!IsOnBoard(square)) continue;
        const int code = position.board[square];
        if (code == EMPTY) continue;
        const int kind = KindOf(code), colour = ColourOf(code);
        if (kind == PAWN && (RankOf(square) == 0 || RankOf(square) == 7))
            return Fail(error, "Invalid square for a pawn");
        ++counts[colour][kind];
        if (kind == KING) position.king_square[colour] = square;
    }

    // 2.-4. Kings, pawns, and the material that eight promotions can reach.
    if (counts[WHITE][KING] != 1 || counts[BLACK][KING] != 1) return Fail(error, "Wrong King count");
    // The king count above has to come before the check tests, which need a king square for each
    // side.
    if (counts[WHITE][PAWN] > 8 || counts[BLACK][PAWN] > 8) return Fail(error, "Too many pawns");
    // Each piece beyond the initial set costs a pawn. Seven pawns and two queens make 9 and pass;
    // eight pawns and two queens make 10 and fail. The total catches what the single kinds let
    // through: seven pawns, two queens, three rooks, two knights and two bishops pass one by one
    // but make 16 pieces beside the king.
    for (const auto& n : counts) {
        const int p = n[PAWN];
        if (p + n[QUEEN] > 9 || p + n[ROOK] > 10 || p + n[KNIGHT] > 10 || p + n[BISHOP] > 10
            || p + n[KNIGHT] + n[BISHOP] + n[ROOK] + n[QUEEN] > 15)
            return Fail(error, "Invalid material");
    }

    // 5. Checks.
    position.in_check = IsKingAttacked(position, position.side_to_move) ? 1 : 0;
    // The side to move could capture the king, which no legal move can have allowed.
    if (IsKingAttacked(position, 1 - position.side_to_move))
        return Fail(error, "The side which just moved is in check.");

    ClearUnfoundedCastlingRights(position);
    ClearUnfoundedEnPassant(position);

    // 6. Piece lists and material.
    BuildPieceLists(position);
    return 1;
}

int InstallPosition(Position& position, std::string* error) {
    if (!ValidatePosition(position, error)) return 0;
    position.hash = ComputePositionHash(position);
    return 1;
}

bool FenNeedsChess960(const char* text) {
    Position position;
    if (!ReadFenFields(text, position, nullptr, true)) return false;
    // A rook named by its file.
    const char* field = text ? std::strchr(text, ' ') : nullptr;
    if (field) field = std::strchr(field + 1, ' ');
    for (; field && *++field && *field != ' ';)
        if ((*field >= 'A' && *field <= 'H') || (*field >= 'a' && *field <= 'h')) return true;
    // A king off its normal square with a right; a rook off its corner alone may be a
    // careless field of a normal game, and keeps its normal meaning.
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const int home = colour == WHITE ? SQ_A1 : SQ_A8;
        if (position.castling[colour] != CASTLE_NONE &&
            position.castle_king_home[colour] != home + 4)
            return true;
    }
    return false;
}

void SetStartPosition(Position& position) { SetUpPosition(InitialFen, position, nullptr); }

namespace {

// As it was read: rook files throughout (Shredder form), or KQkq for an outermost rook
// and a file letter for an inner one (X-FEN).
void WriteChess960Castling(const Position& position, std::string& fen) {
    for (int colour = WHITE; colour <= BLACK; ++colour) {
        const int state = position.castling[colour];
        if (state < CASTLE_KINGSIDE || state > CASTLE_BOTH) continue;
        for (const int wing_bit : {CASTLE_KINGSIDE, CASTLE_QUEENSIDE}) {
            if (!(state & wing_bit)) continue;
            const bool kingside = wing_bit == CASTLE_KINGSIDE;
            const int  rook     = position.castle_rook_home[colour][CastleWingIndex(wing_bit)];
            const bool outer    = !position.shredder_fen &&
                               OutermostRook(position, colour, position.castle_king_home[colour],
                                             kingside) == rook;
            char letter = outer ? (kingside ? 'k' : 'q') : char('a' + FileOf(rook));
            if (colour == WHITE) letter = char(letter - 'a' + 'A');
            fen += letter;
        }
    }
}

}   // namespace

std::string WriteFen(const Position& position) {
    std::string fen;
    fen.reserve(100);
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const int code = position.board[MakeSquare(file, rank)];
            if (code == EMPTY) {
                ++empty;
                continue;
            }
            if (empty > 0) fen += char('0' + empty);
            empty = 0;
            fen += PieceLetters[code & 15];
        }
        if (empty > 0) fen += char('0' + empty);
        if (rank > 0) fen += '/';
    }
    fen += position.side_to_move == WHITE ? " w " : " b ";

    const int white = position.castling[WHITE], black = position.castling[BLACK];
    if (position.chess960 && ((white & 3) || (black & 3))) {
        WriteChess960Castling(position, fen);
    } else if ((white & 3) || (black & 3)) {
        if (white == CASTLE_KINGSIDE || white == CASTLE_BOTH) fen += 'K';
        if (white == CASTLE_QUEENSIDE || white == CASTLE_BOTH) fen += 'Q';
        if (black == CASTLE_KINGSIDE || black == CASTLE_BOTH) fen += 'k';
        if (black == CASTLE_QUEENSIDE || black == CASTLE_BOTH) fen += 'q';
    } else {
        fen += '-';
    }

    char tail[40];
    if (position.ep_square != 0)
        std::snprintf(tail, sizeof tail, " %c%c %d %d", 'a' + FileOf(position.ep_square),
                      '1' + RankOf(position.ep_square), position.halfmove_clock,
                      (position.ply + 1) / 2);
    else
        std::snprintf(tail, sizeof tail, " - %d %d", position.halfmove_clock, (position.ply + 1) / 2);
    fen += tail;
    return fen;
}

// Rank 8 is printed first, as in the FEN. Empty squares show the letter table's entry for EMPTY.
void ShowBoard(const Position& position) {
    PrintConsole("\n  ABCDEFGH\n |--------|\n");
    for (int rank = 7; rank >= 0; --rank) {
        char row[9];
        for (int file = 0; file < 8; ++file)
            row[file] = PieceLetters[position.board[MakeSquare(file, rank)] & 15];
        row[8] = '\0';
        PrintConsole("%d|%s|%d\n", rank + 1, row, rank + 1);
    }
    const std::string fen = WriteFen(position);
    PrintConsole(" |--------|\n  ABCDEFGH\n\n%s\n\nMove Number: %d\n\n", fen.c_str(),
                 (position.ply + 1) / 2);
}
