/*
** workspace.cpp - open documents and their compiles (see workspace.h).
*/
#include "tools/lsp/workspace.h"

#include <sys/stat.h>

#include <memory>

#include "tools/common/read_input.h"

namespace zel::lsp {

namespace {

/* A file's size and time of change, (-1, -1) when it cannot be found. */
std::pair<long long, long long> Stat(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return {-1, -1};
    return {static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtime)};
}

} // namespace

std::string FoldPath(const std::string& path) {
    const std::string folded = TidyPath(path, true);
    return folded == "." ? std::string() : folded;
}

std::string Analysis::PathOf(const std::string& shown) const {
    if (shown == root || (!shown.empty() && shown[0] == '/')) return FoldPath(shown);
    const size_t slash = root.find_last_of('/');
    return FoldPath(root.substr(0, slash + 1) + shown);
}

void Workspace::Open(const std::string& path, const std::string& text) { open_[path] = text; }

void Workspace::Close(const std::string& path) { open_.erase(path); }

const std::string* Workspace::TextOf(const std::string& path) const {
    auto it = open_.find(path);
    if (it != open_.end()) return &it->second;
    for (const auto& a : analyses_) {
        auto t = a->texts.find(path);
        if (t != a->texts.end()) return &t->second;
    }
    return nullptr;
}

std::unique_ptr<Analysis> Workspace::Compile(const std::string& root) const {
    auto a = std::make_unique<Analysis>();
    a->root = root;
    auto budget = std::make_shared<InputBudget>();
    Analysis* out = a.get();
    /* an open document is read as the editor holds it, known by its path */
    IncludeReader reader = [this, budget, out](const std::string& path, std::string* text,
                                               std::string* identity, std::string* reason) {
        const std::string folded = FoldPath(path);
        auto it = open_.find(folded);
        if (it != open_.end()) {
            *text = it->second;
        } else {
            FileIdentity id;
            /* stat first: a change while it is read shows as a change */
            out->disk[folded] = Stat(path);
            if (!ReadInput(path, budget.get(), text, &id, reason)) return false;
            *identity = id.Text();
        }
        out->texts[folded] = *text;
        return true;
    };
    const std::string& text = open_.at(root);
    a->texts[root] = text;
    CompileDescription(text, root, &a->image, &a->diags, reader);
    return a;
}

void Workspace::Check() {
    /* a document another description read last time is checked through it */
    std::set<std::string> included;
    for (const auto& a : analyses_)
        for (const auto& t : a->texts)
            if (t.first != a->root && open_.count(a->root)) included.insert(t.first);
    std::vector<std::unique_ptr<Analysis>> fresh;
    for (const auto& doc : open_)
        if (!included.count(doc.first)) fresh.push_back(Compile(doc.first));
    /* a document no description includes any more stands on its own */
    std::set<std::string> read;
    for (const auto& a : fresh)
        for (const auto& t : a->texts) read.insert(t.first);
    for (const auto& doc : open_)
        if (!read.count(doc.first)) fresh.push_back(Compile(doc.first));
    analyses_.swap(fresh);
}

bool Workspace::DiskChanged() const {
    for (const auto& a : analyses_)
        for (const auto& f : a->disk)
            if (!open_.count(f.first) && Stat(f.first) != f.second) return true;
    return false;
}

const Analysis* Workspace::AnalysisOf(const std::string& path) const {
    for (const auto& a : analyses_)
        if (a->root == path) return a.get();
    for (const auto& a : analyses_)
        if (a->texts.count(path)) return a.get();
    return nullptr;
}

} // namespace zel::lsp
