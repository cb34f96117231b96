// The request functions against the local download API over real HTTPS:
// return codes and message texts per kind of answer.

#include "net/http_requests.h"
#include "tests/support/api_window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include <sys/socket.h>
#include <unistd.h>

class HttpTest : public ApiWindowTest {
protected:
    void SetUp() override
    {
        ApiWindowTest::SetUp();
        server->AddFile("a.bin", RandomBytes(1000));
        server->AddOrder("AB12", server->FileUrl("a.bin") + "\n");
    }
    std::string url(const std::string& path) { return server.base() + path; }
};

// Each failed request's code and the start of its message box ("": no box).
TEST_F(HttpTest, FailuresGiveTheirCodeAndMessage)
{
    server->AddFault("HEAD /1/next/AB12", Fault{.status = 204});
    server->AddFault("GET /1/next/AB12", Fault{.status = 204});
    server->AddFault("GET /files/a.bin", Fault{.status = 500}, 1);
    std::string next = url("/1/next/AB12"), closed = "https://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    TMemoryStream body;
    TFileStream file(box.file("x"), fmCreate);
    int64_t size = 7;
    Sandbox other;
    const std::string otherCa = MakeCertificates(other.path(), "Someone Else").caFile;
    auto* ssl = w->IdSSLIOHandlerSocketOpenSSL1;
    const std::string noContent = "\nResponseCode= 204\nCode=-204 <HTTP/1.1 204 No Content>";
    struct Case {
        std::function<int()> request;
        int code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {[&] { return idHTTP_Head_msg(client, next); }, -204, "Head_msg Error: " + next + noContent},
        {[&] { return idHTTP_Get_msg(client, next); }, -204, noContent},  // GET reports its (empty) body
        {[&] { return idHTTP_Head_msg(client, url("/1/get/NOPE")); }, -404,
         "Head_msg Error: " + url("/1/get/NOPE") + "\nHTTPProtocol Error: "},
        {[&] { return idHTTP_Get_MemoryStream(client, server->FileUrl("a.bin"), &body); }, -500,
         "Get_MemoryStream Error: " + server->FileUrl("a.bin") + "\nHTTPProtocol Error: <html><body>Fault 500</body></html>"},
        {[&] { return idHTTP_FileSize(client, url("/files/missing.rar"), size); }, -404, "Head_msg Error: "},
        {[&] { return idHTTP_Head_msg(client, closed); }, -111,
         "Head_msg Error: " + closed + "\nSocket Error: Socket Error # 111\nConnection refused"},
        {[&] { return idHTTP_Get_FileStream(client, closed, &file); }, -111,
         "Get_FileStream Error: " + closed + "\nSocket Error: "},
        {[&] { return idHTTP_Get_FileStream(client, server->FileUrl("a.bin"), nullptr); }, -43, ""},
        {[&] { return idHTTP_Get_MemoryStream(client, server->FileUrl("a.bin"), nullptr); }, -53, ""},
        // A certificate of an unknown authority fails like any other request;
        // without a CA file the system's store is used, which knows no test CA either.
        {[&] { return ssl->CAFile = otherCa, idHTTP_Get_FileStream(client, server->FileUrl("a.bin"), &file); }, -495,
         "Get_FileStream Error: " + server->FileUrl("a.bin") + "\nSSL Error: The server's certificate could not be verified.\n"},
        {[&] { return ssl->CAFile.clear(), idHTTP_Head_msg(client, url("/")); }, -495, "Head_msg Error: " + url("/") + "\nSSL Error: "},
    };
    for (const Case& c : cases) {
        modals.messages.clear();
        server->ClearRequests();
        EXPECT_EQ(c.request(), c.code) << c.message;
        ASSERT_EQ(modals.messages.size(), c.message.empty() ? 0u : 1u) << c.message;
        if (!c.message.empty()) {
            EXPECT_EQ(modals.messages[0].substr(0, c.message.size()), c.message);
        } else {
            EXPECT_TRUE(server->Requests().empty()) << "no stream, no request";
        }
    }
    EXPECT_EQ(body.Bytes().size(), 0u) << "an error body never reaches the caller's stream";
    EXPECT_EQ(box.read("x"), "");
    EXPECT_EQ(size, 0);
}

// The proxy variables of the environment do not apply: a proxy is only what the dialog gives.
TEST_F(HttpTest, HeadersAndCookiesAsTheApiSeesThem)
{
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        setenv(variable, "http://127.0.0.1:1", 1);
    ASSERT_EQ(idHTTP_Head_msg(client, url("/")), 0);
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY"})
        unsetenv(variable);
    ASSERT_EQ(idHTTP_Head_msg(client, url("/1/next/AB12")), 0);
    auto log = server->Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "HEAD");
    EXPECT_EQ(log[0].userAgent, "Mozilla/3.0 (compatible; Indy Library)");
    EXPECT_EQ(log[0].accept, "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    EXPECT_EQ(log[0].cookie, "");
    EXPECT_EQ(log[1].cookie, "kw_session=k3str0w") << "the cookie set by the API comes back";
    EXPECT_EQ(log[1].source, "127.0.0.1");
    EXPECT_EQ(log[1].sourcePort, log[0].sourcePort) << "one connection, kept alive";
    // One left idle is not trusted again: a network change may have killed it unseen.
    client->IdleReuseMs = 50;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(idHTTP_Head_msg(client, url("/")), 0);
    EXPECT_NE(server->Requests()[2].sourcePort, log[1].sourcePort) << "a new connection";
}

// What a hostile or broken server (or manifest) can send the client, and the
// code each gets: never 0, never a hang, never a byte to anything but HTTPS.
TEST_F(HttpTest, AnswersAndAddressesThatAreRefused)
{
    // A plain TCP service that must never see a byte.
    int port = 0;
    int service = LoopbackListener(port, true);
    std::string local = "127.0.0.1:" + std::to_string(port);

    const std::string cut = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + std::string(500, 'x');
    RawTlsServer uncleanEnd(server.certificates(), cut, false), noHttp(server.certificates(), "HELLO\r\n", true),
        tls10(server.certificates(), "", true, RawTlsServer::Tls10Only),
        clientCertificate(server.certificates(), "", true, RawTlsServer::AsksClientCertificate),
        firewall(server.certificates(), "", true, RawTlsServer::ResetsHandshake);
    server->AddFault("GET /files/drip.bin", Fault{.bytesPerSecond = 1});
    server->AddFile("drip.bin", RandomBytes(100));
    server->AddFault("GET /1/get/ESC", Fault{.status = 404, .body = "\x1b]0;owned\x07\x1b[2Jgone\r\nsecond line"});
    struct Case {
        const char* what;
        std::string url;
        int code;
        std::string message;  // the message box's text holds it
    };
    const std::vector<Case> cases = {
        {"plain http", "http://" + local + "/Manual.pdf", kNotHttps, "Only https:// addresses are fetched."},
        {"gopher, hidden behind a fragment", "gopher://" + local + "/_FLUSHALL%0D%0A#https://x/g", kNotHttps, ""},
        {"a local file", "file:///etc/hostname#https://x/hostname", kNotHttps, ""},
        {"a body without a length cut without the close notice", uncleanEnd.url("/a.bin"), -ECONNRESET,
         "The answer ended without saying it was complete."},
        {"no HTTP at all", noHttp.url("/a.bin"), kNoHttpStatus, "The answer carried no HTTP status."},
        {"a server that drips its answer", server->FileUrl("drip.bin"), -ETIMEDOUT, ""},
        {"an error page that would steer a terminal", url("/1/get/ESC"), -404, "\nHTTPProtocol Error: ]0;owned[2Jgone"},
        // TLS failures by cause: only a certificate not trusted is -495.
        {"an appliance that speaks only TLS 1.0", tls10.url("/a.bin"), kOutdatedTls,
         "SSL Error: The server speaks only an outdated version of TLS."},
        {"a server that demands a client certificate", clientCertificate.url("/a.bin"), kClientCertificateAsked,
         "SSL Error: The server asks for a client certificate, which the installer does not have."},
        {"a firewall that resets the handshake", firewall.url("/a.bin"), -ECONNRESET,
         "Socket Error # 104\nThe connection was cut during the secure handshake."},
        {"a password in the address, never shown", "https://buyer:s3cr3t@127.0.0.1:" + std::to_string(server->Port()) +
         "/files/missing", -404, "Get_MemoryStream Error: https://127.0.0.1:"},
    };
    client->ReadTimeoutMs = 1500;
    for (const Case& c : cases) {
        modals.messages.clear();
        TMemoryStream body;
        EXPECT_EQ(idHTTP_Get_MemoryStream(client, c.url, &body), c.code) << c.what;
        ASSERT_EQ(modals.messages.size(), 1u) << c.what;
        const std::string& shown = modals.messages[0];
        EXPECT_NE(shown.find(c.message), std::string::npos) << c.what << ": " << shown;
        EXPECT_EQ(shown.find("s3cr3t"), std::string::npos) << c.what;
    }
    EXPECT_LT(accept(service, nullptr, nullptr), 0) << "nothing connected to the plain service";
    close(service);

    // A body larger than its limit, refused by its stated length or as it arrives.
    TMemoryStream picture;
    EXPECT_EQ(idHTTP_Get_MemoryStream(client, server->FileUrl("a.bin"), &picture, 999), kTooLarge);
    server->AddFault("GET /files/a.bin", Fault{.noLength = true});
    EXPECT_EQ(idHTTP_Get_MemoryStream(client, server->FileUrl("a.bin"), &picture, 999), kTooLarge);
    EXPECT_LE(picture.Bytes().size(), 999u);
    // The text GET (the proxy check's) reads a page, never an endless stream.
    server->AddFault("GET /", Fault{.endless = true});
    EXPECT_EQ(idHTTP_Get_msg(client, url("/")), kTooLarge);
}

// The company's authority only in the system's bundle file (no hashed link),
// as container images and endpoint agents put it: trusted, as curl trusts it.
TEST_F(HttpTest, TheSystemsBundleFileInPrivateMounts)
{
    if (!std::getenv("KESTROW_SMALL_DISK"))
        GTEST_SKIP() << "needs the private mounts of the disk-fault tests (root)";
    const std::string bundle = box.file("bundle.crt"), system = "/etc/ssl/certs/ca-certificates.crt";
    writeFile(bundle, readFile(system) + readFile(server.caFile()));
    ASSERT_EQ(std::system(("mount --bind '" + bundle + "' " + system).c_str()), 0);
    w->IdSSLIOHandlerSocketOpenSSL1->CAFile.clear();
    EXPECT_EQ(idHTTP_Head_msg(client, url("/")), 0);
    std::system(("umount " + system).c_str());
}
