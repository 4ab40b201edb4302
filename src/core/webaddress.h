#pragma once

class QUrl;

// The rules for addresses that come from pages, replies and the service's data. They are used only as
// web addresses: a "file:" address would read or copy a local file, and a custom scheme handed to the
// system's opener may start a program.
namespace WebAddress {

// An http or https address with a host.
bool isWeb(const QUrl &url);
// What a link may hand to the system's opener: a web address or a "mailto:" link.
bool isLink(const QUrl &url);
// Scheme, host (without regard to case) and port (the scheme's own when none is given) are equal.
bool sameOrigin(const QUrl &a, const QUrl &b);
// Hands a link that a page offers to the system's opener when isLink() holds; refuses and logs it
// otherwise. Whether it was handed on.
bool openLink(const QUrl &url);

} // namespace WebAddress
