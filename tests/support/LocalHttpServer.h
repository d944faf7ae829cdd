#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A small HTTP/1.1 server for tests, listening on 127.0.0.1 at a port the system picks. It records
// every request and answers each one as the handler scripts it; every connection is served on its own
// thread and closed after one answer. Destroying the server stops it at once, delayed answers included.
class LocalHttpServer
{
public:
    struct Request
    {
        juce::String method;
        juce::String path;
        juce::StringPairArray headers;
        juce::MemoryBlock body;
    };

    struct Response
    {
        int status = 200;
        std::string body;
        juce::String contentType = "text/plain";
        // Waited before anything is answered; a server stop ends the wait.
        int delayMs = 0;
        // Closes the connection without an answer (after the delay).
        bool closeWithoutAnswer = false;
    };

    using Handler = std::function<Response (const Request&)>;

    // Every request gets an empty 200 answer until a handler is set.
    LocalHttpServer();
    ~LocalHttpServer();

    void setHandler (Handler newHandler);
    // Answers every request with the same response.
    void respondWith (Response response);

    int getPort() const { return port; }
    // "http://127.0.0.1:<port>" followed by the path.
    juce::String url (const juce::String& path) const;

    std::vector<Request> getRequests() const;
    // Waits until at least `count` requests have arrived; false on time-out.
    bool waitForRequests (std::size_t count, int timeoutMs) const;

private:
    void acceptConnections();
    void serve (int connection);
    bool readRequest (int connection, Request& request);
    bool sleepUnlessStopped (int delayMs);

    int listener = -1;
    int port = 0;
    int wakePipe[2] = {-1, -1};

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    Handler handler;
    std::vector<Request> requests;
    std::vector<std::thread> connectionThreads;
    std::vector<int> openConnections;
    std::thread acceptThread;

    JUCE_DECLARE_NON_COPYABLE (LocalHttpServer)
};
