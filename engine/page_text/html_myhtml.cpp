#include "engine/page_text/html_myhtml.h"

namespace htmltext {

namespace {

// Deeper than this, start tags are dropped (turned into comments) before the tree builder sees
// them. Real pages stay far below it (browsers cap their DOM depth at 512 too); without the cap,
// scope checks that walk the stack of open elements would make 100,000 nested elements quadratic.
constexpr size_t kMaxOpenElements = 512;

bool isVoidTag(myhtml_tag_id_t tag)
{
    switch (tag) {
    case MyHTML_TAG_AREA: case MyHTML_TAG_BASE: case MyHTML_TAG_BASEFONT: case MyHTML_TAG_BGSOUND:
    case MyHTML_TAG_BR: case MyHTML_TAG_COL: case MyHTML_TAG_EMBED: case MyHTML_TAG_FRAME:
    case MyHTML_TAG_HR: case MyHTML_TAG_IMAGE: case MyHTML_TAG_IMG: case MyHTML_TAG_INPUT:
    case MyHTML_TAG_KEYGEN: case MyHTML_TAG_LINK: case MyHTML_TAG_META: case MyHTML_TAG_PARAM:
    case MyHTML_TAG_SOURCE: case MyHTML_TAG_TRACK: case MyHTML_TAG_WBR:
        return true;
    default:
        return false;
    }
}

} // namespace

myhtml_t *parserInstance()
{
    // One parser per thread, made on first use; myhtml_t holds tables only, each tree its own state.
    thread_local std::unique_ptr<myhtml_t, MyhtmlDeleter> instance = [] {
        std::unique_ptr<myhtml_t, MyhtmlDeleter> p(myhtml_create());
        if (p && myhtml_init(p.get(), MyHTML_OPTIONS_PARSE_MODE_SINGLE, 1, 0) != MyHTML_STATUS_OK)
            p.reset();
        return p;
    }();
    return instance.get();
}

namespace {

std::unique_ptr<myhtml_tree_t, TreeDeleter> &threadTree()
{
    // Made after the parser, so destroyed before it when the thread ends.
    parserInstance();
    thread_local std::unique_ptr<myhtml_tree_t, TreeDeleter> tree;
    return tree;
}

} // namespace

myhtml_tree_t *reusableTree()
{
    myhtml_t *parser = parserInstance();
    if (!parser)
        return nullptr;
    auto &tree = threadTree();
    if (tree) {
        myhtml_tree_clean(tree.get());
        return tree.get();
    }
    tree.reset(myhtml_tree_create());
    if (tree && myhtml_tree_init(tree.get(), parser) != MyHTML_STATUS_OK)
        tree.reset();
    return tree.get();
}

void dropReusableTree()
{
    threadTree().reset();
}

void freeToken(myhtml_tree_t *tree, myhtml_token_node_t *token)
{
    token->str.data = nullptr;
    for (myhtml_token_attr_t *a = token->attr_first; a;) {
        myhtml_token_attr_t *next = a->next;
        a->key.data = nullptr;
        a->value.data = nullptr;
        myhtml_attribute_free(tree, a);
        a = next;
    }
    token->attr_first = token->attr_last = nullptr;
    myhtml_token_delete(tree->token, token);
}

void *beforeToken(myhtml_tree_t *tree, myhtml_token_node_t *token, void *ctx)
{
    auto *hook = static_cast<TokenHook *>(ctx);
    if (hook->doneEndTag) {
        freeToken(tree, hook->doneEndTag);
        hook->doneEndTag = nullptr;
    }
    const bool tag = token->tag_id > MyHTML_TAG__DOCTYPE && token->tag_id != MyHTML_TAG__END_OF_FILE;
    if (token->type & MyHTML_TOKEN_TYPE_CLOSE) {
        // </br> becomes a <br> element with this very token.
        if (hook->freeEndTags && tag && token->tag_id != MyHTML_TAG_BR)
            hook->doneEndTag = token;
        return ctx;
    }
    hook->sawStyle = hook->sawStyle || token->tag_id == MyHTML_TAG_STYLE;
    // The depth guard.
    if (tree->open_elements->length < kMaxOpenElements || !tag || isVoidTag(token->tag_id))
        return ctx;
    const myhtml_tag_context_t *context = myhtml_tag_get_by_id(tree->tags, token->tag_id);
    if (context && context->data_parser == MyHTML_TOKENIZER_STATE_DATA)
        token->tag_id = MyHTML_TAG__COMMENT;
    return ctx;
}

} // namespace htmltext
