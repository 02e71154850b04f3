#pragma once
// The myhtml (libmodest) parser as the page-to-text engine uses it: a parser per thread, owners
// for its objects, the hook that sees every token before the tree builder, and the text of a
// node. Internal to engine/page_text/html_*.cpp.

#include <myhtml/myhtml.h> // the full API with the tree's own structure (for the scripting flag)
#include <myhtml/tree.h>

#include <cstddef>
#include <memory>
#include <string_view>

namespace htmltext {

struct MyhtmlDeleter
{
    void operator()(myhtml_t *p) const { myhtml_destroy(p); }
};
struct TreeDeleter
{
    void operator()(myhtml_tree_t *p) const { myhtml_tree_destroy(p); }
};

// The parser of the calling thread, or null when it could not be made.
myhtml_t *parserInstance();

// Frees a token that no node holds. Its strings stay where they are: the parser's string
// allocator keeps freed blocks in a list sorted by size, which turns quadratic when millions of
// equal blocks come back; they go with the tree.
void freeToken(myhtml_tree_t *tree, myhtml_token_node_t *token);

// Sees every token before the tree builder does.
struct TokenHook
{
    // Streaming: an end tag's token belongs to no node, and the parser would keep it to the
    // end; it is freed when the next token comes, once the tree builder is done with it.
    bool freeEndTags = false;
    myhtml_token_node_t *doneEndTag = nullptr;
    // A <style> start tag came: the page has style sheets to read.
    bool sawStyle = false;
};

// The tree builder's "before token" callback, with a TokenHook as `ctx`: frees the end tags
// the hook holds and keeps the tree from growing deeper than the parser can bear.
void *beforeToken(myhtml_tree_t *tree, myhtml_token_node_t *token, void *ctx);

// The text of a text or comment node, in the parser's memory; empty for other nodes.
inline std::string_view nodeText(myhtml_tree_node_t *node)
{
    size_t len = 0;
    const char *s = myhtml_node_text(node, &len);
    return s ? std::string_view(s, len) : std::string_view();
}

} // namespace htmltext
