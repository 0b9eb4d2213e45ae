// The pieces' turns at the shared writers: handed over pieces written in
// order by whoever ends the turn before them, the run's end, and a worker's
// block that is full before its piece's turn.
#include "pieces/piece_order.h"

#include "support/sink.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// An order over `spools` spools whose blocks hold `block_bytes` each.
struct Order {
    explicit Order(std::size_t spools, std::size_t block_bytes = 8)
        : storage(2 * spools * block_bytes) {
        std::vector<Spool> pool;
        for (std::size_t i = 0; i < spools; ++i)
            pool.push_back({&storage[2 * i * block_bytes], &storage[(2 * i + 1) * block_bytes]});
        order = std::make_unique<PieceOrder>(out.writer, err.writer, pool);
    }

    // A spool from the pool, as a worker takes one before its piece.
    Spool take() {
        Spool spool;
        EXPECT_TRUE(order->take_spool(spool));
        return spool;
    }

    // Finishes `piece`, cut into `spool`, with these texts at once.
    void finish(std::size_t piece, Spool spool, std::string_view output, std::string_view messages,
                PieceEnd end = {}) {
        order->finish(piece, spool, output, messages, end);
    }

    std::vector<char> storage; // the spools' blocks
    Captured out, err;
    std::unique_ptr<PieceOrder> order;
};

TEST(PieceOrder, PiecesHandedOverAreWrittenInOrder) {
    Order o(3);
    const Spool first = o.take(), second = o.take(), third = o.take();
    o.finish(2, third, "c", "3", {false, 0, 30});
    o.finish(1, second, "b", "2", {false, 0, 20});
    EXPECT_EQ(o.out.flushed(), "");
    o.finish(0, first, "a", "1", {false, 0, 10});
    EXPECT_EQ(o.out.flushed(), "abc");
    EXPECT_EQ(o.err.flushed(), "123");
    EXPECT_EQ(o.order->last_end().offset, 30);
    EXPECT_FALSE(o.order->ended());
    // Every spool is back in the pool.
    Spool spool;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(o.order->take_spool(spool));
}

TEST(PieceOrder, APieceThatEndsTheRunIsTheLastWritten) {
    Order o(3);
    const Spool first = o.take(), second = o.take(), third = o.take();
    o.finish(1, second, "b", "2");
    o.finish(0, first, "a", "1", {true, 5, 10});
    o.finish(2, third, "c", "3");
    EXPECT_EQ(o.out.flushed(), "a");
    EXPECT_EQ(o.err.flushed(), "1");
    EXPECT_TRUE(o.order->ended());
    EXPECT_EQ(o.order->last_end().read_error, 5);
    Spool spool;
    EXPECT_FALSE(o.order->take_spool(spool));
}

TEST(PieceOrder, AFailedWriteEndsTheRun) {
    Order o(2);
    const Spool first = o.take(), second = o.take();
    o.out.sink.room = 0;
    o.finish(0, first, std::string(300, 'a'), "1"); // more than the shared block: written at once
    o.finish(1, second, "b", "2");
    EXPECT_TRUE(o.order->ended());
    EXPECT_EQ(o.out.writer.error(), ENOSPC);
    EXPECT_EQ(o.err.flushed(), "1");
}

// A worker whose block is full before its piece's turn waits for the turn,
// then goes on: the texts come out whole and in order.
TEST(PieceOrder, ABlockFullBeforeItsTurnWaitsForIt) {
    Order o(2);
    PieceWriters writers(*o.order, 8, 8);
    const Spool taken = o.take(), for_worker = o.take();
    std::thread worker([&] {
        writers.start(1, for_worker);
        for (int i = 0; i < 10; ++i)
            writers.output.write("piece 1\n");
        writers.finish({});
    });
    o.order->finish(0, taken, "piece 0\n", "", {});
    worker.join();
    std::string want = "piece 0\n";
    for (int i = 0; i < 10; ++i)
        want += "piece 1\n";
    EXPECT_EQ(o.out.flushed(), want);
}

} // namespace
