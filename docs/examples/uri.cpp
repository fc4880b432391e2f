#include <tessel/http/authority.h>
#include <tessel/http/header.h>
#include <tessel/http/uri.h>

#include "expect.h"

using tessel::String;
using tessel::http::Uri;

int main() {
    Uri uri = Uri::parse("https://ada:secret@shop.example:8443/a/b?page=1&sort=name#top");
    expect(uri.getScheme() == "https" && uri.getPath() == "/a/b" && uri.getParameter("sort") == "name");
    uri.setParameter("page", "2");
    uri.setParameter("q", Uri::encode("k\xc3\xa4se & brot"));
    expect(uri.getQuery() == "page=2&sort=name&q=k%C3%A4se%20%26%20brot");
    expect(Uri::decode(uri.getParameter("q")) == "k\xc3\xa4se & brot");

    const tessel::http::Authority server(uri.getAuthority());
    expect(server.getHost() == "shop.example" && server.getPort() == "8443" && server.valid());
    expect(tessel::http::loggedUrl("https://ada:secret@shop.example/") == "https://shop.example/");
    expect(tessel::http::asciiHost("k\xc3\xa4se.example") == "xn--kse-qla.example");

    tessel::http::ResponseHeader answer("HTTP/1.1 200 OK\r\n");
    answer.addLine("Content-Length: 1234\r\n");
    answer.addLine("Set-Cookie: id=7; Path=/; Secure\r\n");
    expect(answer.getResponseCode() == 200 && answer.contentLength() == 1234U && answer.has("content-length"));
    expect(answer.cookies().front().getName() == "id" && answer.cookies().front().isSecure());
    for (const auto& [name, value] : answer.fields()) {
        expect(!name.empty() && !value.empty());
    }
}
