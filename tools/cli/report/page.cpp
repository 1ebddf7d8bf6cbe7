/*
** page.cpp - the frame of every page: the head with its title, its content
** security policy and its style, and the closing script.
**
** The policy forbids loading anything and runs no script but the page's
** own, named by its hash (kPageScriptHash, kept beside the script and
** checked by the tests), so no script that reached the page any other way
** (a picture's, a name's) can run.
*/
#include "tools/cli/report/report.h"
#include "zeldb_version.h"

namespace zel::cli {

void BeginPage(HtmlWriter& w, const std::string& title) {
    w.Raw("<!DOCTYPE html>\n");
    w.Open("html", {{"lang", "en"}});
    w.Open("head");
    w.Void("meta", {{"charset", "utf-8"}});
    w.Void("meta", {{"name", "viewport"}, {"content", "width=device-width, initial-scale=1"}});
    w.Void("meta", {{"http-equiv", "Content-Security-Policy"},
                    {"content", std::string("default-src 'none'; style-src 'unsafe-inline'; "
                                            "script-src '") +
                                    kPageScriptHash + "'; img-src data:"}});
    w.Void("meta", {{"name", "generator"}, {"content", "zeldb " ZELDB_VERSION}});
    w.Void("link", {{"rel", "icon"}, {"href", "data:,"}});
    w.Element("title", title);
    w.Open("style");
    w.Raw(kPageStyle);
    w.Close("style");
    w.Close("head");
    w.Newline();
    w.Open("body");
}

void EndPage(HtmlWriter& w) {
    w.Open("script");
    w.Raw(kPageScript);
    w.Close("script");
    w.Close("body");
    w.Close("html");
    w.Newline();
}

} // namespace zel::cli
