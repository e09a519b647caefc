#include "search/move_ordering.h"

#include <limits>
#include <utility>

namespace {

constexpr std::int32_t MaxCount = std::numeric_limits<std::int32_t>::max();

// Killer counts saturate rather than overflow in a long analysis, so the score saturates
// with them instead of wrapping to a negative value.
constexpr std::int32_t KillerMatchScore(std::int32_t count) {
    return count > MaxCount - KillerScore ? MaxCount : KillerScore + count;
}

// Victim kind against attacker kind; 0 for a move that captures nothing. Castling words
// carry no squares and en passant lands on an empty square, so both capture nothing.
inline std::int32_t CaptureScore(Move move, const Position& position) {
    if (move & MOVE_CASTLE_MASK) return 0;
    const int victim = KindOf(position.board[MoveDestination(move)]);
    if (victim == EMPTY) return 0;
    const int attacker = KindOf(position.board[MoveOrigin(move)]);
    if (attacker < victim) return WinningCaptureScore + victim - attacker;
    if (attacker == victim) return EvenCaptureScore;
    return LosingCaptureScore + victim - attacker;
}

// A killer matches whatever the gives-check bit says, on either side.
constexpr Move CheckFree = ~Move(MOVE_GIVES_CHECK);

// The two slots of a ply as OrderMoves reads them: the moves without their check bit.
struct KillerView {
    Move         move[2];
    std::int32_t count[2];
};

inline KillerView ViewKillers(const KillerSlot* killers) {
    return {{killers[0].move & CheckFree, killers[1].move & CheckFree},
            {killers[0].count, killers[1].count}};
}

inline std::int32_t ScoreMove(Move move, const KillerView& killers, const Position& position) {
    const Move bare = move & CheckFree;
    if (bare == killers.move[0]) return KillerMatchScore(killers.count[0]);
    if (bare == killers.move[1]) return KillerMatchScore(killers.count[1]);
    std::int32_t score = CaptureScore(move, position);
    if (const int promotion = MovePromotion(move)) score += PromotionScore + KindOf(promotion);
    return score;
}

}   // namespace

std::int32_t MoveOrderingScore(Move move, const KillerSlot* killers, const Position& position) {
    return ScoreMove(move, ViewKillers(killers), position);
}

void OrderMoves(Move* moves, int count, KillerSlot* killers, const Position& position) {
    if (count < 2) return;
    // Read once: stores into `moves` could alias the slots as far as the compiler knows.
    const KillerView view = ViewKillers(killers);
    std::int32_t scores[RootListLength];
    int          front = 0;
    for (int i = 0; i < count; ++i) {
        const Move         move  = moves[i];
        const std::int32_t score = ScoreMove(move, view, position);
        // The scratch holds a full ply's list; a longer one leaves its excess unscored.
        if (score <= 0 || front == RootListLength) continue;
        // The unscored move at `front` takes the scored move's place.
        moves[i]      = moves[front];
        moves[front]  = move;
        scores[front] = score;
        ++front;
    }
    // Bubble sort, highest first: equal scores keep their order. Each exchange is done
    // with selects, since which neighbours change places is a coin toss for the predictor.
    for (int p = front - 1; p >= 1; --p)
        for (int j = 0; j < p; ++j) {
            const std::int32_t s0 = scores[j], s1 = scores[j + 1];
            const Move         m0 = moves[j], m1 = moves[j + 1];
            const bool         exchange = s0 < s1;
            scores[j]     = exchange ? s1 : s0;
            scores[j + 1] = exchange ? s0 : s1;
            moves[j]      = exchange ? m1 : m0;
            moves[j + 1]  = exchange ? m0 : m1;
        }
}

void UpdateKillers(Move move, KillerSlot* killers, const Position& position) {
    if (MovePromotion(move) != 0) return;
    if (CaptureScore(move, position) > EvenCaptureScore) return;   // victim outranks attacker

    std::int32_t min    = MaxCount;
    int          chosen = 0;
    for (int s = 0; s < 2; ++s) {
        KillerSlot& slot = killers[s];
        if (slot.count <= 0) {
            min    = 0;
            chosen = s;
        } else if (slot.move == move) {
            // Saturates instead of overflowing in a long analysis.
            if (slot.count < MaxCount) slot.count += 1;
            return;
        } else if (slot.count < min) {
            min    = slot.count;
            chosen = s;
        }
    }
    killers[chosen] = KillerSlot{move, 1};
}
