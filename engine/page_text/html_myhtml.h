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

// A tree of the calling thread, cleaned, for a page parsed whole: making and destroying a tree
// for every page costs a tenth of a small page's parse. Null when it could not be made.
// `dropReusableTree` gives its memory back (after a page large enough to have grown it).
myhtml_tree_t *reusableTree();
void dropReusableTree();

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

// The tree builder's "after token" callback (engine/page_text/html_foreign_exit.cpp): an HTML
// start tag inside SVG or MathML closes them, as in a whole document, and takes its place in
// the HTML around them.
void *afterToken(myhtml_tree_t *tree, myhtml_token_node_t *token, void *ctx);

// The parser's node and attribute accessors, read straight from its structures (tree.h,
// token.h): the walk calls them for every node, and through the library each is a call.
inline myhtml_tag_id_t tagOf(const myhtml_tree_node_t *node) { return node->tag_id; }
inline enum myhtml_namespace nsOf(const myhtml_tree_node_t *node) { return node->ns; }
inline myhtml_tree_node_t *childOf(const myhtml_tree_node_t *node) { return node->child; }
inline myhtml_tree_node_t *nextOf(const myhtml_tree_node_t *node) { return node->next; }
inline myhtml_tree_node_t *parentOf(const myhtml_tree_node_t *node) { return node->parent; }
inline void *dataOf(const myhtml_tree_node_t *node) { return node->data; }
inline myhtml_token_attr_t *firstAttribute(const myhtml_tree_node_t *node)
{
    return node->token ? node->token->attr_first : nullptr;
}
inline myhtml_token_attr_t *nextAttribute(const myhtml_token_attr_t *attr) { return attr->next; }
// An attribute's name and value; null (with length 0) when there is none.
inline const char *attributeKey(const myhtml_token_attr_t *attr, size_t *length)
{
    const bool any = attr->key.data && attr->key.length;
    *length = any ? attr->key.length : 0;
    return any ? attr->key.data : nullptr;
}
inline const char *attributeValue(const myhtml_token_attr_t *attr, size_t *length)
{
    const bool any = attr->value.data && attr->value.length;
    *length = any ? attr->value.length : 0;
    return any ? attr->value.data : nullptr;
}

// The text of a text or comment node, in the parser's memory; empty for other nodes.
inline std::string_view nodeText(const myhtml_tree_node_t *node)
{
    const myhtml_token_node_t *token = node->token;
    return token && token->str.data && token->str.length ? std::string_view(token->str.data, token->str.length)
                                                          : std::string_view();
}

} // namespace htmltext
