// Preloaded into every test program and everything it starts (tests/support/hermetic-run): a
// connection to the default build's local service port on this machine's loopback addresses is
// refused at once, as by a port nobody listens on, whatever program listens there. The build's own
// addresses (the site's pages, the analytics hosts) point there and some are loaded before a test
// can point anything elsewhere; with this they are certainly closed, and no test depends on what
// else runs on the machine. Its file name ends in .cc so that the test support library's glob of
// *.cpp leaves it out.

#include <arpa/inet.h>
#include <cerrno>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

bool isClosed(const sockaddr *address, socklen_t length)
{
    if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(address);
        return ntohs(in->sin_port) == PANORELL_CLOSED_PORT && (ntohl(in->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(address);
        const bool loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr)
            || (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr) && in6->sin6_addr.s6_addr[12] == 127);
        return ntohs(in6->sin6_port) == PANORELL_CLOSED_PORT && loopback;
    }
    return false;
}

} // namespace

extern "C" int connect(int socket, const sockaddr *address, socklen_t length)
{
    using Connect = int (*)(int, const sockaddr *, socklen_t);
    static const auto next = reinterpret_cast<Connect>(dlsym(RTLD_NEXT, "connect"));
    if (address && isClosed(address, length)) {
        errno = ECONNREFUSED;
        return -1;
    }
    return next(socket, address, length);
}
