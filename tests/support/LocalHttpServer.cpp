#include "LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace
{
constexpr std::size_t maxHeaderBytes = 64 * 1024;

bool sendAll (int connection, const char* data, std::size_t size)
{
    while (size > 0)
    {
        const auto sent = ::send (connection, data, size, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        data += sent;
        size -= static_cast<std::size_t> (sent);
    }
    return true;
}

juce::String reasonPhrase (int status)
{
    switch (status)
    {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}
} // namespace

LocalHttpServer::LocalHttpServer()
{
    listener = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::pipe (wakePipe) != 0)
        throw std::runtime_error ("LocalHttpServer: no socket");

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    if (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 ||
        ::listen (listener, 16) != 0 ||
        ::getsockname (listener, reinterpret_cast<sockaddr*> (&address), &length) != 0)
        throw std::runtime_error ("LocalHttpServer: cannot listen");

    port = ntohs (address.sin_port);
    acceptThread = std::thread ([this] { acceptConnections(); });
}

LocalHttpServer::~LocalHttpServer()
{
    {
        const std::lock_guard lock (mutex);
        stopping = true;
        for (auto connection : openConnections)
            ::shutdown (connection, SHUT_RDWR);
    }
    changed.notify_all();
    const char wake = 0;
    [[maybe_unused]] const auto written = ::write (wakePipe[1], &wake, 1);

    acceptThread.join();
    for (auto& thread : connectionThreads)
        thread.join();

    ::close (listener);
    ::close (wakePipe[0]);
    ::close (wakePipe[1]);
}

void LocalHttpServer::setHandler (Handler newHandler)
{
    const std::lock_guard lock (mutex);
    handler = std::move (newHandler);
}

void LocalHttpServer::respondWith (Response response)
{
    setHandler ([response] (const Request&) { return response; });
}

juce::String LocalHttpServer::url (const juce::String& path) const
{
    return "http://127.0.0.1:" + juce::String (port) + path;
}

std::vector<LocalHttpServer::Request> LocalHttpServer::getRequests() const
{
    const std::lock_guard lock (mutex);
    return requests;
}

bool LocalHttpServer::waitForRequests (std::size_t count, int timeoutMs) const
{
    std::unique_lock lock (mutex);
    return changed.wait_for (lock, std::chrono::milliseconds (timeoutMs),
                             [&] { return requests.size() >= count; });
}

void LocalHttpServer::acceptConnections()
{
    for (;;)
    {
        pollfd fds[] = {{listener, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (::poll (fds, 2, -1) < 0 || fds[1].revents != 0)
            return;

        const auto connection = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;

        const std::lock_guard lock (mutex);
        if (stopping)
        {
            ::close (connection);
            return;
        }
        openConnections.push_back (connection);
        connectionThreads.emplace_back ([this, connection] { serve (connection); });
    }
}

void LocalHttpServer::serve (int connection)
{
    Request request;
    if (readRequest (connection, request))
    {
        Handler current;
        {
            const std::lock_guard lock (mutex);
            requests.push_back (request);
            current = handler;
        }
        changed.notify_all();

        const auto response = current != nullptr ? current (request) : Response{};
        if (sleepUnlessStopped (response.delayMs) && !response.closeWithoutAnswer)
        {
            const auto head = "HTTP/1.1 " + juce::String (response.status) + " " +
                              reasonPhrase (response.status) + "\r\nContent-Type: " + response.contentType +
                              "\r\nContent-Length: " + juce::String ((juce::int64) response.body.size()) +
                              "\r\nConnection: close\r\n\r\n";
            if (sendAll (connection, head.toRawUTF8(), head.getNumBytesAsUTF8()))
                sendAll (connection, response.body.data(), response.body.size());
        }
    }

    const std::lock_guard lock (mutex);
    openConnections.erase (std::find (openConnections.begin(), openConnections.end(), connection));
    ::close (connection);
}

bool LocalHttpServer::readRequest (int connection, Request& request)
{
    std::string received;
    std::size_t headerEnd = std::string::npos;
    char buffer[4096];

    while ((headerEnd = received.find ("\r\n\r\n")) == std::string::npos)
    {
        const auto count = ::recv (connection, buffer, sizeof (buffer), 0);
        if (count <= 0 || received.size() > maxHeaderBytes)
            return false;
        received.append (buffer, static_cast<std::size_t> (count));
    }

    auto lines = juce::StringArray::fromLines (juce::String::fromUTF8 (received.data(), (int) headerEnd));
    const auto requestLine = juce::StringArray::fromTokens (lines[0], " ", "");
    request.method = requestLine[0];
    request.path = requestLine[1];
    for (int i = 1; i < lines.size(); ++i)
        request.headers.set (lines[i].upToFirstOccurrenceOf (":", false, false).trim().toLowerCase(),
                             lines[i].fromFirstOccurrenceOf (":", false, false).trim());

    // A client that waits for leave to send its body gets it.
    if (request.headers["expect"].equalsIgnoreCase ("100-continue"))
    {
        constexpr char goOn[] = "HTTP/1.1 100 Continue\r\n\r\n";
        if (!sendAll (connection, goOn, sizeof (goOn) - 1))
            return false;
    }

    const auto bodySize = static_cast<std::size_t> (
        std::max<juce::int64> (0, request.headers["content-length"].getLargeIntValue()));
    std::string body = received.substr (headerEnd + 4);
    while (body.size() < bodySize)
    {
        const auto count = ::recv (connection, buffer, sizeof (buffer), 0);
        if (count <= 0)
            return false;
        body.append (buffer, static_cast<std::size_t> (count));
    }
    request.body.replaceAll (body.data(), std::min (body.size(), bodySize));
    return true;
}

bool LocalHttpServer::sleepUnlessStopped (int delayMs)
{
    std::unique_lock lock (mutex);
    changed.wait_for (lock, std::chrono::milliseconds (delayMs), [this] { return stopping; });
    return !stopping;
}
