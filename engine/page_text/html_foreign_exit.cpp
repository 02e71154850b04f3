// An HTML start tag such as <div> or <p> met inside SVG or MathML ends that content: the browser
// closes the open SVG and MathML elements and puts the tag in the HTML around them, so its text
// shows. The parser does this only for a whole document; a page here is parsed as the body's
// content, where the parser would make the tag one more SVG element and its text would vanish.
// The hook closes those elements itself, just before the tree builder takes the tag.
#include "engine/page_text/html_myhtml.h"

namespace htmltext {

namespace {

bool endsForeignContent(myhtml_token_node_t *token)
{
    switch (token->tag_id) {
    case MyHTML_TAG_B: case MyHTML_TAG_BIG: case MyHTML_TAG_BLOCKQUOTE: case MyHTML_TAG_BODY:
    case MyHTML_TAG_BR: case MyHTML_TAG_CENTER: case MyHTML_TAG_CODE: case MyHTML_TAG_DD:
    case MyHTML_TAG_DIV: case MyHTML_TAG_DL: case MyHTML_TAG_DT: case MyHTML_TAG_EM:
    case MyHTML_TAG_EMBED: case MyHTML_TAG_H1: case MyHTML_TAG_H2: case MyHTML_TAG_H3:
    case MyHTML_TAG_H4: case MyHTML_TAG_H5: case MyHTML_TAG_H6: case MyHTML_TAG_HEAD:
    case MyHTML_TAG_HR: case MyHTML_TAG_I: case MyHTML_TAG_IMG: case MyHTML_TAG_LI:
    case MyHTML_TAG_LISTING: case MyHTML_TAG_MENU: case MyHTML_TAG_META: case MyHTML_TAG_NOBR:
    case MyHTML_TAG_OL: case MyHTML_TAG_P: case MyHTML_TAG_PRE: case MyHTML_TAG_RUBY:
    case MyHTML_TAG_S: case MyHTML_TAG_SMALL: case MyHTML_TAG_SPAN: case MyHTML_TAG_STRONG:
    case MyHTML_TAG_STRIKE: case MyHTML_TAG_SUB: case MyHTML_TAG_SUP: case MyHTML_TAG_TABLE:
    case MyHTML_TAG_TT: case MyHTML_TAG_U: case MyHTML_TAG_UL: case MyHTML_TAG_VAR:
        return true;
    case MyHTML_TAG_FONT: // only a <font> that sets how its text looks
        return myhtml_token_attr_by_name(token, "color", 5) || myhtml_token_attr_by_name(token, "face", 4)
            || myhtml_token_attr_by_name(token, "size", 4);
    default:
        return false;
    }
}

// Where HTML goes on inside foreign content: <foreignObject>, <mi>, <mtext> and the like.
bool takesHtml(myhtml_tree_t *tree, myhtml_tree_node_t *node)
{
    return nsOf(node) == MyHTML_NAMESPACE_HTML || myhtml_tree_is_html_integration_point(tree, node)
        || myhtml_tree_is_mathml_integration_point(tree, node);
}

} // namespace

void *afterToken(myhtml_tree_t *tree, myhtml_token_node_t *token, void *ctx)
{
    if ((token->type & MyHTML_TOKEN_TYPE_CLOSE) || tree->open_elements->length < 2 || !endsForeignContent(token))
        return ctx;
    if (takesHtml(tree, myhtml_tree_current_node(tree)))
        return ctx;
    do
        myhtml_tree_open_elements_pop(tree);
    while (tree->open_elements->length > 1 && !takesHtml(tree, myhtml_tree_current_node(tree)));
    return ctx;
}

} // namespace htmltext
