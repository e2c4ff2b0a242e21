#pragma once

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

namespace cardfile {

// Keeps copies of many small texts in large blocks: no allocation per text,
// and a copy never moves, so its view stays valid as long as the arena.
class TextArena
{
public:
    // Room for size bytes that never moves.
    char *allocate(std::size_t size)
    {
        if (m_free < size) {
            const std::size_t block = std::max(blockSize, size);
            m_blocks.push_back(std::make_unique<char[]>(block));
            m_next = m_blocks.back().get();
            m_free = block;
        }
        char *room = m_next;
        m_next += size;
        m_free -= size;
        return room;
    }

    std::string_view store(std::string_view text)
    {
        char *copy = allocate(text.size());
        if (!text.empty())
            std::memcpy(copy, text.data(), text.size());
        return std::string_view(copy, text.size());
    }

    // Takes over other's texts; their views stay valid.
    void append(TextArena &&other)
    {
        m_blocks.insert(m_blocks.end(), std::make_move_iterator(other.m_blocks.begin()),
                        std::make_move_iterator(other.m_blocks.end()));
        other.m_blocks.clear();
        other.m_free = 0;
    }

private:
    static constexpr std::size_t blockSize = 1 << 20;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_next = nullptr;
    std::size_t m_free = 0;
};

} // namespace cardfile
