// The walk while the page is parsed: which part of the tree the parser is done with, and taking
// walked nodes out of the tree and freeing them, with their tokens and strings, as far as the
// parser lets go of them.
#include "engine/page_text/html_walker.h"

#include <algorithm>

namespace htmltext {

void Walker::stampUnfinished()
{
    ++epoch_;
    void *const stamp = reinterpret_cast<void *>(epoch_ * 2);
    void *const risk = reinterpret_cast<void *>(epoch_ * 2 + 1);
    const myhtml_tree_list_t *open = tree_->open_elements;
    for (size_t i = 0; i < open->length; ++i) {
        for (myhtml_tree_node_t *n = open->list[i]; n; n = parentOf(n)) {
            void *data = dataOf(n);
            if (data == stamp || data == risk)
                break;
            myhtml_node_set_data(n, stamp);
        }
    }
    // Formatting elements after the last marker of the list of active formatting elements.
    std::vector<myhtml_tree_node_t *> formatting;
    const myhtml_tree_list_t *list = tree_->active_formatting;
    const myhtml_tree_node_t *marker = tree_->myhtml->marker;
    for (size_t i = list->length; i-- > 0;) {
        if (!list->list[i] || list->list[i] == marker)
            break;
        formatting.push_back(list->list[i]);
    }
    if (formatting.empty())
        return;
    size_t lowest = open->length;
    for (size_t i = 0; i < open->length && lowest == open->length; ++i)
        if (std::find(formatting.begin(), formatting.end(), open->list[i]) != formatting.end())
            lowest = i;
    for (size_t i = lowest + 1; i < open->length; ++i)
        myhtml_node_set_data(open->list[i], risk);
}

bool Walker::inActiveFormatting(myhtml_tree_node_t *node) const
{
    const myhtml_tree_list_t *list = tree_->active_formatting;
    for (size_t i = 0; i < list->length; ++i)
        if (list->list[i] == node)
            return true;
    return false;
}

bool Walker::tokenInUse(myhtml_token_node_t *token) const
{
    if (auto it = tokenRefs_.find(token); it != tokenRefs_.end() && it->second > 0)
        return true;
    const myhtml_tree_list_t *list = tree_->active_formatting;
    for (size_t i = 0; i < list->length; ++i)
        if (list->list[i] && list->list[i]->token == token)
            return true;
    return false;
}

void Walker::freeNode(myhtml_tree_node_t *node)
{
    if (node->token && isFormattingTag(node->tag_id) && node->ns == MyHTML_NAMESPACE_HTML) {
        if (tokenInUse(node->token))
            node->token = nullptr; // another node or the parser still holds it
        else
            tokenRefs_.erase(node->token);
    }
    if (myhtml_token_node_t *token = node->token) {
        freeToken(tree_, token);
        node->token = nullptr;
    }
    myhtml_node_free(node);
}

void Walker::release(myhtml_tree_node_t *node)
{
    myhtml_node_remove(node);
    if (node->tag_id > MyHTML_TAG__DOCTYPE && (node == tree_->node_form || inActiveFormatting(node))) {
        node->child = node->last_child = nullptr;
        graveyard_.push_back(node);
        return;
    }
    freeNode(node);
}

void Walker::releaseSubtree(myhtml_tree_node_t *root)
{
    myhtml_tree_node_t *node = root;
    for (;;) {
        if (myhtml_tree_node_t *c = childOf(node)) {
            node = c;
            continue;
        }
        myhtml_tree_node_t *parent = parentOf(node);
        const bool last = node == root;
        release(node);
        if (last || !parent)
            return;
        node = parent;
    }
}

void Walker::sweepGraveyard()
{
    auto keep = graveyard_.begin();
    for (auto it = graveyard_.begin(); it != graveyard_.end(); ++it) {
        if (*it == tree_->node_form || inActiveFormatting(*it))
            *keep++ = *it;
        else
            freeNode(*it);
    }
    graveyard_.erase(keep, graveyard_.end());
}

void Walker::rotateStringNodes()
{
    std::vector<size_t> live;
    const auto mark = [&live](const myhtml_token_node_t *t) {
        if (!t)
            return;
        if (t->str.data)
            live.push_back(t->str.node_idx);
        for (const myhtml_token_attr_t *a = t->attr_first; a; a = a->next) {
            if (a->key.data)
                live.push_back(a->key.node_idx);
            if (a->value.data)
                live.push_back(a->value.node_idx);
        }
    };
    // What is left of the tree: the unfinished part.
    myhtml_tree_node_t *root = tree_->document;
    for (myhtml_tree_node_t *n = root; n; n = nextInTree(n, root, true))
        mark(n->token);
    const myhtml_tree_list_t *formatting = tree_->active_formatting;
    for (size_t i = 0; i < formatting->length; ++i)
        if (formatting->list[i])
            mark(formatting->list[i]->token);
    for (myhtml_tree_node_t *n : graveyard_)
        mark(n->token);
    if (tree_->node_form)
        mark(tree_->node_form->token);
    const myhtml_tree_token_list_t *pending = tree_->token_list;
    for (size_t i = 0; pending && i < pending->length; ++i)
        mark(pending->list[i]);
    if (tree_->fragment)
        mark(tree_->fragment->token);
    std::sort(live.begin(), live.end());

    // A node nobody uses is emptied and used again. (Deleting nodes would hand their memory
    // to the allocator's shared chunk cache, which keeps stale links between chunks.)
    auto keep = oldStringNodes_.begin();
    for (size_t node : oldStringNodes_) {
        if (std::binary_search(live.begin(), live.end(), node)) {
            *keep++ = node;
        } else {
            mchar_async_node_clean(tree_->mchar, node);
            spareStringNodes_.push_back(node);
        }
    }
    oldStringNodes_.erase(keep, oldStringNodes_.end());

    size_t fresh = 0;
    if (!spareStringNodes_.empty()) {
        fresh = spareStringNodes_.back();
        spareStringNodes_.pop_back();
    } else {
        mystatus_t status = MyCORE_STATUS_OK;
        fresh = mchar_async_node_add(tree_->mchar, &status);
        if (fresh == 0 || status != MyCORE_STATUS_OK)
            return; // the allocator has no node left: go on in the current one
    }
    oldStringNodes_.push_back(tree_->mchar_node_id);
    tree_->mchar_node_id = fresh;
    tree_->async_args[0].mchar_node_id = fresh;
}

} // namespace htmltext
