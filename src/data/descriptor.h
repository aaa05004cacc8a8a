/*
 * Owns one file descriptor and closes it on destruction or replacement; a move hands it over and
 * leaves the source at -1, so two holders never close the same one.
 */
#pragma once
// An open file descriptor, closed as it goes.

#include <unistd.h>

namespace db {

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor(Descriptor &&other) noexcept : m_fd(other.release()) {}
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        // 0 is a valid descriptor, so only negative values mean there is nothing to close.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        // From here the caller must close it; the destructor will find -1 and skip it.
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

} // namespace db
