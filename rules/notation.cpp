/*
 * Translates between move text and move words. SAN is parsed into a SanRecord, which is then
 * compared with the legal moves of the position, while coordinate text becomes a candidate word
 * checked for form alone, which FindLegalMove must still match with a legal move. Writing goes the
 * other way: DescribeMove fills a record, adding origin hints and the mate mark from the legal
 * move list, and FormatSan spells it out. The writers read pieces or the side to move from the
 * position, so they need it as it stands before the move is played.
 */
#include "rules/notation.h"

#include <cstring>

#include "rules/make_move.h"

namespace {

// The question marks at 0 and 7 let an index masked with 7 stay inside the table.
constexpr char KindLetters[] = "?PNBRQK?";   // by piece kind, for SAN and coordinates

bool IsFileLetter(char c) { return c >= 'a' && c <= 'h'; }
bool IsRankDigit(char c) { return c >= '1' && c <= '8'; }

// Squares need their own mark for absence, because 0 is a real value there: the a-file or the
// first rank.
SanRecord ClearedRecord() {
    SanRecord record{};
    record.from_rank = NotGiven;
    record.from_file = NotGiven;
    record.to_rank   = NotGiven;
    record.to_file   = NotGiven;
    return record;
}

// Reads the optional promotion and the check or mate mark that end a pawn move.
void ReadPawnSuffix(const char* text, SanRecord& record) {
    // The equals sign is optional, so "e8=Q" and "e8Q" read the same.
    if (*text == '=') ++text;
    switch (*text) {
        case 'Q': record.promotion = QUEEN; ++text; break;
        case 'R': record.promotion = ROOK; ++text; break;
        case 'B': record.promotion = BISHOP; ++text; break;
        case 'N': record.promotion = KNIGHT; ++text; break;
        default: break;
    }
    if (*text == '+') record.check = 1;
    else if (*text == '#') record.mate = 1;
}

// The caller has checked that the text starts with a file letter. That letter is the origin file,
// and for a plain push the destination file too.
int ParsePawnSan(const char* text, SanRecord& record) {
    record.piece     = PAWN;
    record.from_file = std::uint8_t(text[0] - 'a');
    const char* rest = text + 1;
    if (rest[0] == 'x') {
        record.capture = 1;
        // A digit followed by x is an origin rank, as in "e5xd6", and has to be tested before the
        // plain push, which would take the 5 as the destination rank.
        rest += 1;
    } else if (IsRankDigit(rest[0]) && rest[1] == 'x') {
        record.from_rank = std::uint8_t(rest[0] - '1');
        record.capture   = 1;
        rest += 2;
    } else if (IsRankDigit(rest[0])) {
        record.to_file = record.from_file;
        record.to_rank = std::uint8_t(rest[0] - '1');
        rest += 1;
    }
    if (record.capture) {
        // After an x the full destination is required. The rank is read only if the file letter is
        // there, so the read cannot pass the terminator.
        if (!IsFileLetter(rest[0]) || !IsRankDigit(rest[1])) return 0;
        record.to_file = std::uint8_t(rest[0] - 'a');
        record.to_rank = std::uint8_t(rest[1] - '1');
        rest += 2;
    }
    ReadPawnSuffix(rest, record);
    return 1;
}

// Reads from the right, since the destination comes last and the hints before it are optional. In
// "Nb1xd2" the run is "b1xd2": d2 is the destination, then x, rank 1 and file b are taken off in
// turn.
int ParsePieceSan(const char* text, SanRecord& record) {
    const char* run    = text + 1;
    int         length = 0;
    while (IsFileLetter(run[length]) || IsRankDigit(run[length]) || run[length] == 'x') ++length;
    // The length test also keeps the two reads inside the run.
    if (length < 2 || !IsFileLetter(run[length - 2]) || !IsRankDigit(run[length - 1])) return 0;
    record.to_file = std::uint8_t(run[length - 2] - 'a');
    record.to_rank = std::uint8_t(run[length - 1] - '1');
    // Becomes -1 when only a destination was given, and then each hint test below fails.
    int index      = length - 3;
    if (index >= 0 && run[index] == 'x') {
        record.capture = 1;
        --index;
    }
    if (index >= 0 && IsRankDigit(run[index])) {
        record.from_rank = std::uint8_t(run[index] - '1');
        --index;
    }
    if (index >= 0 && IsFileLetter(run[index])) record.from_file = std::uint8_t(run[index] - 'a');
    if (run[length] == '+') record.check = 1;
    else if (run[length] == '#') record.mate = 1;
    return 1;
}

}   // namespace

// Accepts either case, spaces between the squares and an optional equals sign, as in "E7 E8=Q".
// Success says only that the text has the right form; on failure the candidate is NoMove.
int ParseCoordinateMove(const char* text, int side_to_move, Move* candidate) {
    // Only the first eight characters count; the zero padding lets the reads below run
    // past them without checks.
    char c[16] = {};
    for (int i = 0; i < 8 && text[i]; ++i) {
        c[i] = (text[i] >= 'A' && text[i] <= 'Z') ? char(text[i] - 'A' + 'a') : text[i];
    }
    *candidate = NoMove;
    if (!IsFileLetter(c[0]) || !IsRankDigit(c[1])) return 0;
    const int origin = MakeSquare(c[0] - 'a', c[1] - '1');
    int       i      = 2;
    while (c[i] == ' ') ++i;
    if (!IsFileLetter(c[i]) || !IsRankDigit(c[i + 1])) return 0;
    const int destination = MakeSquare(c[i] - 'a', c[i + 1] - '1');
    i += 2;
    if (c[i] == '=') ++i;
    int kind = EMPTY;
    switch (c[i]) {
        case 'b': kind = BISHOP; break;
        case 'n': kind = KNIGHT; break;
        case 'q': kind = QUEEN; break;
        case 'r': kind = ROOK; break;
        default: break;
    }
    // The text gives only the kind, so the colour comes from the side to move. Any other character
    // after the squares means no promotion.
    const int promotion = kind ? CodeOf(kind, side_to_move) : 0;
    *candidate          = ComposeMove(origin, destination, promotion);
    return 1;
}

int ParseSan(const char* text, SanRecord& record) {
    record = ClearedRecord();
    // The longer form must be tested first, since "O-O" is also the beginning of "O-O-O".
    if (std::strncmp(text, "O-O-O", 5) == 0) {
        record.castle = 2;
        return 1;
    }
    if (std::strncmp(text, "O-O", 3) == 0) {
        record.castle = 1;
        return 1;
    }
    // Case matters here: a capital B is a bishop, while a small b starts a pawn move on the
    // b-file.
    switch (text[0]) {
        case 'K': record.piece = KING; return ParsePieceSan(text, record);
        case 'Q': record.piece = QUEEN; return ParsePieceSan(text, record);
        case 'R': record.piece = ROOK; return ParsePieceSan(text, record);
        case 'B': record.piece = BISHOP; return ParsePieceSan(text, record);
        case 'N': record.piece = KNIGHT; return ParsePieceSan(text, record);
        case 'P': return IsFileLetter(text[1]) ? ParsePawnSan(text + 1, record) : 0;
        default: return IsFileLetter(text[0]) ? ParsePawnSan(text, record) : 0;
    }
}

// Returns 0 if a given hint contradicts the move, and otherwise 1 plus one for each hint that
// fits. For "exd8=Q" the file makes it 2 and the promotion 3. The caller has already compared
// piece and destination.
int ScoreSanMatch(const SanRecord& record, Move move) {
    const int origin = MoveOrigin(move);
    int       score  = 1;
    if (record.from_file != NotGiven) {
        if (record.from_file != FileOf(origin)) return 0;
        score = 2;
    }
    if (record.from_rank != NotGiven) {
        if (record.from_rank != RankOf(origin)) return 0;
        score += 1;
    }
    // Without a promotion letter a move to the last rank fits all four promotions.
    if (record.promotion == 0) return score;
    return record.promotion == KindOf(MovePromotion(move)) ? score + 1 : 0;
}

// Returns the single legal move that fits, or NoMove if none or several do. Capture, check and
// mate marks are not compared, so text that omits them still matches.
Move MatchSanMove(const SanRecord& record, const Position& position) {
    MoveList  list;
    const int count           = GenerateLegalMoves(position, list);
    Move      candidate       = NoMove;
    int       candidate_score = 0;
    bool      ambiguous       = false;
    for (int i = 0; i < count; ++i) {
        const Move move = list.moves[i];
        if (record.castle || IsCastling(move)) {
            // The record's 1 and 2 equal the castling bits. If only one side of the comparison is
            // castling, the values differ and the move is skipped, before its empty origin and
            // destination could be read as squares.
            if (std::uint32_t(record.castle) == (move & MOVE_CASTLE_MASK)) return move;
            continue;
        }
        const int destination = MoveDestination(move);
        if (FileOf(destination) != record.to_file || RankOf(destination) != record.to_rank) continue;
        if (KindOf(position.board[MoveOrigin(move)]) != record.piece) continue;
        const int score = ScoreSanMatch(record, move);
        if (score == 0) continue;
        if (candidate == NoMove || score > candidate_score) {
            candidate       = move;
            candidate_score = score;
        } else if (score == candidate_score) {
            // Two moves fit equally well, such as two knights that reach the same square without a
            // hint, or the promotions of a bare "e8".
            ambiguous = true;
        }
    }
    return ambiguous ? NoMove : candidate;
}

// Returns 0 for text that cannot be read, 1 if no single legal move fits and 2 on success. The
// move is written only on success.
int ParseSanMove(const char* text, const Position& position, Move* move) {
    SanRecord record;
    if (!ParseSan(text, record)) return 0;
    const Move match = MatchSanMove(record, position);
    if (match == NoMove) return 1;
    *move = match;
    return 2;
}

int ParseUserMove(const char* text, const Position& position, Move* move) {
    // "B1d3" is a bishop's move with its origin rank, as written for a second bishop on
    // the file, and not the coordinate move b1-d3.
    if (text[0] == 'B' && IsRankDigit(text[1]) && IsFileLetter(text[2]) && IsRankDigit(text[3]) &&
        ParseSanMove(text, position, move) == 2)
        return 1;
    // The result is a candidate that may be illegal, unlike a SAN match, which comes from the
    // legal list.
    if (ParseCoordinateMove(text, position.side_to_move, move)) return 1;
    // If this fails as well, the move is NoMove, which the coordinate parser stored before giving
    // up.
    return ParseSanMove(text, position, move) == 2 ? 1 : 0;
}

// Replaces the candidate with the matching legal word and returns 1. On 0 the candidate may
// already have been rewritten as a castling word.
int FindLegalMove(const Position& position, Move* candidate) {
    // Chess960 castling may arrive as the king taking its own castling rook.
    const int side = position.side_to_move;
    // No ordinary move takes a piece of its own side, so this form cannot be confused with one.
    if (position.chess960 && MovePromotion(*candidate) == 0 &&
        MoveOrigin(*candidate) == position.king_square[side] &&
        position.board[MoveDestination(*candidate)] == CodeOf(ROOK, side)) {
        const int destination = MoveDestination(*candidate);
        if ((position.castling[side] & CASTLE_KINGSIDE) &&
            destination == position.castle_rook_home[side][0])
            *candidate = MOVE_CASTLE_KING;
        else if ((position.castling[side] & CASTLE_QUEENSIDE) &&
                 destination == position.castle_rook_home[side][1])
            *candidate = MOVE_CASTLE_QUEEN;
    }
    // Castling arrives as the king's two-square move; one with a promotion letter is no
    // castling and matches no legal move.
    const int home = position.side_to_move == WHITE ? SQ_E1 : SQ_E8;
    // The piece must be the king, since a rook or queen may well go from e1 to g1. A king has no
    // other two-square move.
    if (MoveOrigin(*candidate) == home && MovePromotion(*candidate) == 0 &&
        position.board[home] == CodeOf(KING, position.side_to_move)) {
        const int destination = MoveDestination(*candidate);
        if (destination == home - 2) *candidate = MOVE_CASTLE_QUEEN;
        else if (destination == home + 2) *candidate = MOVE_CASTLE_KING;
    }
    // Origin, destination, promotion and castling bits; en passant and check bits are
    // taken from the legal move.
    constexpr Move CompareMask = 0xFFFFFF00u | MOVE_CASTLE_MASK;
    MoveList       list;
    const int      count = GenerateLegalMoves(position, list);
    for (int i = 0; i < count; ++i) {
        if ((list.moves[i] & CompareMask) == (*candidate & CompareMask)) {
            *candidate = list.moves[i];
            return 1;
        }
    }
    return 0;
}

// Expects a legal move that has not yet been played. The check mark is copied from the move word,
// so a word without its check bit gets neither a check nor a mate mark.
void DescribeMove(const Position& position, Move move, SanRecord& record) {
    record = ClearedRecord();
    if (IsCastling(move)) {
        // Castling is written without a check or mate mark.
        record.castle = int(move & MOVE_CASTLE_MASK);
        return;
    }
    const int origin      = MoveOrigin(move);
    const int destination = MoveDestination(move);
    record.to_file        = std::uint8_t(FileOf(destination));
    record.to_rank        = std::uint8_t(RankOf(destination));
    // En passant lands on an empty square, so this test misses it and the pawn branch below sets
    // the capture.
    record.capture        = position.board[destination] != EMPTY;
    record.promotion      = MovePromotion(move) & 7;
    record.piece          = KindOf(position.board[origin]);
    record.check          = GivesCheck(move);
    if (record.piece == PAWN) {
        // Given for every pawn move, because FormatSan starts a push as well as a capture with
        // this file.
        record.from_file = std::uint8_t(FileOf(origin));
        if (IsEnPassant(move)) record.capture = 1;
    }

    MoveList  list;
    const int count = GenerateLegalMoves(position, list);
    for (int i = 0; i < count; ++i) {
        const Move other = list.moves[i];
        // The check bit is masked on both sides so that the move still recognises itself in the
        // list if the caller's word lacks it.
        if ((other & ~Move(MOVE_GIVES_CHECK)) == (move & ~Move(MOVE_GIVES_CHECK))) continue;
        if (IsCastling(other) || MoveDestination(other) != destination) continue;
        // Without this the other promotions of the same pawn would count as rivals and add a
        // needless origin rank.
        if (MovePromotion(other) != MovePromotion(move)) continue;
        const int other_origin = MoveOrigin(other);
        if (KindOf(position.board[other_origin]) != record.piece) continue;
        // Rooks on a1 and a5 that can both reach a3 share a file, so the rank is given: "R1a3".
        // Knights on b1 and f3 going to d2 are told apart by file: "Nbd2". Several rivals can call
        // for both.
        if (FileOf(other_origin) == FileOf(origin)) record.from_rank = std::uint8_t(RankOf(origin));
        else record.from_file = std::uint8_t(FileOf(origin));
    }

    // Without a check the lack of a reply would be stalemate, so only checking moves are tried.
    // This overwrites the list, so it has to follow the search for rivals.
    if (record.check) {
        // The mate test plays the move on a copy, so the caller's position stays as it is.
        Position   after = position;
        UndoRecord undo;
        Move       played = move;
        if (MakeMove(after, undo, &played, 1) && GenerateLegalMoves(after, list) == 0) {
            record.mate  = 1;
            record.check = 0;
        }
    }
}

// The buffer needs room for SanBufferLength characters, terminator included.
void FormatSan(const SanRecord& record, char* buffer) {
    // Room for any record; the caller's buffer gets at most SanBufferLength - 1 characters.
    char text[16];
    int  n = 0;
    if (record.castle) {
        std::strcpy(text, record.castle == 2 ? "O-O-O" : "O-O");
        n = int(std::strlen(text));
    } else if (record.piece == PAWN) {
        // A pawn capture names both files and a push only one: "exd8=Q+" takes e from the origin,
        // then x, d, 8, the promotion and the mark.
        text[n++] = char('a' + record.from_file);
        if (record.from_rank != NotGiven) text[n++] = char('1' + record.from_rank);
        if (record.capture) {
            text[n++] = 'x';
            text[n++] = char('a' + record.to_file);
        }
        text[n++] = char('1' + record.to_rank);
        if (record.promotion) {
            text[n++] = '=';
            text[n++] = KindLetters[record.promotion & 7];
        }
    } else {
        text[n++] = KindLetters[record.piece & 7];
        if (record.from_file != NotGiven) text[n++] = char('a' + record.from_file);
        if (record.from_rank != NotGiven) text[n++] = char('1' + record.from_rank);
        if (record.capture) text[n++] = 'x';
        text[n++] = char('a' + record.to_file);
        text[n++] = char('1' + record.to_rank);
    }
    if (record.check) text[n++] = '+';
    else if (record.mate) text[n++] = '#';
    // Longer text is cut, leaving the last place for the terminator.
    if (n > SanBufferLength - 1) n = SanBufferLength - 1;
    std::memcpy(buffer, text, std::size_t(n));
    buffer[n] = '\0';
}

char* MoveToSan(char* buffer, const Position& position, Move move) {
    // The zero word would otherwise be described as a move from a1 to a1.
    if (move == NoMove) {
        buffer[0] = '\0';
        return buffer;
    }
    SanRecord record;
    DescribeMove(position, move, record);
    FormatSan(record, buffer);
    return buffer;
}

// Writes capitals and no equals sign, as in "E7E8Q", so an ordinary move needs at most six
// characters with the terminator.
void MoveToCoordinate(const Position& position, Move move, char* buffer) {
    // In Chess960 the king may start on different files, so the fixed squares used below would not
    // describe the move.
    if (IsCastling(move) && position.chess960) {
        std::strcpy(buffer, (move & MOVE_CASTLE_KING) ? "O-O" : "O-O-O");
        return;
    }
    if (IsCastling(move)) {
        const bool kingside = (move & MOVE_CASTLE_KING) != 0;
        // The castling word holds no squares, so the rank comes from the side to move.
        if (position.side_to_move == WHITE) std::strcpy(buffer, kingside ? "E1G1" : "E1C1");
        else std::strcpy(buffer, kingside ? "E8G8" : "E8C8");
        return;
    }
    const int origin      = MoveOrigin(move);
    const int destination = MoveDestination(move);
    int       n           = 0;
    buffer[n++]           = char('A' + FileOf(origin));
    buffer[n++]           = char('1' + RankOf(origin));
    buffer[n++]           = char('A' + FileOf(destination));
    buffer[n++]           = char('1' + RankOf(destination));
    if (MovePromotion(move)) buffer[n++] = KindLetters[MovePromotion(move) & 7];
    buffer[n] = '\0';
}

// Gives the coordinate form in small letters, promotion letter included. In Chess960 a king on e1
// with its rook on h1 castles as "e1h1", which FindLegalMove turns back into castling.
void MoveToLongAlgebraic(const Position& position, Move move, char* buffer) {
    if (IsCastling(move) && position.chess960) {
        // The king takes its own rook, so that no castling reads as a king's move.
        const int side = position.side_to_move;
        const int king = position.castle_king_home[side];
        const int rook = position.castle_rook_home[side][(move & MOVE_CASTLE_KING) ? 0 : 1];
        buffer[0]      = char('a' + FileOf(king));
        buffer[1]      = char('1' + RankOf(king));
        buffer[2]      = char('a' + FileOf(rook));
        buffer[3]      = char('1' + RankOf(rook));
        buffer[4]      = '\0';
        return;
    }
    MoveToCoordinate(position, move, buffer);
    for (char* c = buffer; *c; ++c)
        if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
}
