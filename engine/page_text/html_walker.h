#pragma once
// The walk over the parse tree that collects the page's text: the HTML standard's "rendered text
// collection steps" over the boxes the element's style gives. It walks the whole tree of a page
// parsed whole, or, step by step while a page is parsed, the part the parser is done with,
// freeing what it has walked. Internal to engine/page_text/html_*.cpp: the walk is in html_walker.cpp,
// telling finished nodes from unfinished ones and freeing them in html_walker_release.cpp.

#include "engine/page_text/html_css.h"
#include "engine/page_text/html_myhtml.h"
#include "engine/page_text/html_stream.h"
#include "engine/page_text/html_text_builder.h"
#include "engine/page_text/html_ua_style.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace htmltext {

// An element being walked: what it passes on to its children and what its box still has to do.
struct Frame
{
    myhtml_tree_node_t *node;
    myhtml_tree_node_t *next; // the next child to visit (in the final walk)
    bool silent;              // the element itself adds nothing (not rendered)
    bool childrenHidden;      // its children are walked only to be freed
    bool hasInfo;             // it has an entry in the selector chain
    Display display;
    WhiteSpace whiteSpace;
    Transform transform;
    std::uint8_t lang;     // the case mappings of its language (TextBuilder::languageOf)
    int transformSetAt;    // frame index of the element that sets its text-transform, -1 none
    bool visible;
    bool isP;
    bool blockifyChildren; // flex / grid container
    bool skipText;         // text children are not rendered (options only, svg outside <text>)
    bool textShown;        // its text children are rendered (visible, shown, not skipped)
    Children children;
    std::uint8_t ns;       // 0 html, 1 svg outside text, 2 svg text, 3 mathml
    bool closedDetails;
    bool summarySeen;
    int childIndex;        // element children seen (MathML <semantics>)
    // Table layout. A row box joins the rows of its parent table (through a row group), or of
    // an anonymous table around a run of rows and cells in a box that is not a table. A cell
    // joins its parent row, or an anonymous row around a run of cells in any other box (and in
    // a table box, around text and other boxes, which make anonymous cells).
    int table;             // a row group: the frame index of its table, -1 none
    int rows;              // rows seen in this table, or in the anonymous table in this box
    int cells;             // cells seen in this row, or in the anonymous row in this box
    bool anonymousRow;     // an anonymous row is open in this box
    bool lastRowNode;      // the last row seen in the table is an element (a line feed follows it)
    bool lastCellNode;     // the last cell seen in the row is an element (a tab follows it)
    bool regionRoot;       // the outermost element of the region it is in
};

class Walker
{
public:
    Walker(myhtml_tree_t *tree, const HtmlTextSink *sink) : tree_(tree), out_(sink) {}

    StyleSheet &sheet() { return sheet_; }

    // Only the text of the elements these selectors match is kept (html_region.h).
    void setRegion(const std::vector<ComplexSelector> *region)
    {
        region_ = region;
        out_.setMuted(region != nullptr);
    }
    bool regionFound() const { return regionFound_; }

    // For a page parsed whole: the rules of its <style> elements.
    void collectStyleSheets(myhtml_tree_node_t *root);

    // Walks what can be walked. In a streaming step only the finished part of the tree is
    // walked, and every node walked is taken out of the tree and freed; the step ends where the
    // parser may still add or change something. The final walk takes everything and frees nothing.
    // Returns true when a streaming step stopped at an element the parser may still move;
    // `impatient` enters such elements all the same.
    bool step(myhtml_tree_node_t *root, bool streaming, bool impatient = false);

    void finish() { out_.flush(); }

    // Streaming only: formatting elements that the parser reopens share their token with the
    // element they reopen, so a token is freed only when no node in the tree holds it.
    void nodeInserted(myhtml_tree_node_t *node)
    {
        if (isFormattingTag(node->tag_id) && node->ns == MyHTML_NAMESPACE_HTML && node->token)
            ++tokenRefs_[node->token];
    }
    void nodeRemoved(myhtml_tree_node_t *node)
    {
        if (isFormattingTag(node->tag_id) && node->ns == MyHTML_NAMESPACE_HTML && node->token) {
            auto it = tokenRefs_.find(node->token);
            if (it != tokenRefs_.end() && it->second > 0)
                --it->second;
        }
    }

private:
    static myhtml_tree_node_t *nextInTree(myhtml_tree_node_t *node, myhtml_tree_node_t *root, bool descend)
    {
        if (descend) {
            if (myhtml_tree_node_t *c = childOf(node))
                return c;
        }
        while (node && node != root) {
            if (myhtml_tree_node_t *n = nextOf(node))
                return n;
            node = parentOf(node);
        }
        return nullptr;
    }

    // Streaming (html_walker_release.cpp).

    // Marks the open elements and all their ancestors: the parser may still change them. Open
    // elements above the lowest open formatting element that the adoption agency could still
    // act on are marked besides as at risk: the parser may yet move them elsewhere in the tree,
    // so the walk does not enter them before they are finished.
    void stampUnfinished();

    bool unfinished(myhtml_tree_node_t *node) const
    {
        const auto data = reinterpret_cast<std::uintptr_t>(dataOf(node));
        return data >> 1 == epoch_;
    }

    bool atRisk(myhtml_tree_node_t *node) const
    {
        return reinterpret_cast<std::uintptr_t>(dataOf(node)) == epoch_ * 2 + 1;
    }

    bool inActiveFormatting(myhtml_tree_node_t *node) const;
    bool tokenInUse(myhtml_token_node_t *token) const;

    // Frees a node already out of the tree, with its token unless another node shares it.
    void freeNode(myhtml_tree_node_t *node);

    // Takes a walked node without children out of the tree and frees it. An element that the
    // parser still points at (list of active formatting elements, form element pointer) is
    // only taken out; it is freed once the parser has let go of it.
    void release(myhtml_tree_node_t *node);
    // Releases a walked node and all its descendants, the deepest first.
    void releaseSubtree(myhtml_tree_node_t *root);
    // Frees the taken-out nodes that the parser no longer points at.
    void sweepGraveyard();

    // Streaming: the strings of each window go to a fresh node of the parser's string
    // allocator, and a node is given back whole once no live token has a string in it (freeing
    // strings one by one is what the allocator does badly, see freeToken).
    void rotateStringNodes();

    // The walk (html_walker.cpp).

    // A node that is not rendered. While it is unfinished it is walked anyway, silently, so
    // that its finished descendants can be freed; returns true when a frame was pushed.
    bool notRendered(myhtml_tree_node_t *node);

    // The page's rules for the element at the end of the selector chain.
    Cascaded cascadeChain() const;

    // The text content of the page: every text node, template contents aside.
    bool enterForTextContent(myhtml_tree_node_t *node);

    // Handles a node on the way in; returns true when its children are to be walked
    // (a frame was pushed and `leave` will run).
    bool enter(myhtml_tree_node_t *node);

    // Table layout: a row starts in, or a cell (an element or anonymous) joins, the box of the
    // frame at `parent`; a box of another kind there ends the run of rows and cells it was in.
    void startRow(int parent, bool anonymous);
    void startCell(int parent, bool element);
    void endTableRun(Frame &parent)
    {
        parent.rows = 0;
        parent.cells = 0;
        parent.anonymousRow = false;
    }

    // The box just entered (the end of the selector chain, its inline declarations in
    // inlineDecls_) begins its first line when the page's ::first-line or ::first-letter rules
    // change its text.
    void beginFirstLine(int index);
    // How wide its lines are, in pixels: from the width and max-width of it and its ancestors.
    double lineWidth();

    bool tagNameIs(myhtml_tree_node_t *node, std::string_view name) const;
    // Whether the element at the end of the selector chain belongs to the region.
    bool inRegion() const;
    bool dropInfo();
    bool leaveNow(const Frame &f);
    void leave(const Frame &f);
    void textNode(myhtml_tree_node_t *node, Frame &parent);
    void splitClasses(const char *value, size_t len);

    myhtml_tree_t *tree_;
    bool streaming_ = false;
    bool textContent_ = false; // the body is not rendered
    std::uintptr_t epoch_ = 0;
    std::vector<myhtml_tree_node_t *> graveyard_;
    std::vector<size_t> oldStringNodes_;   // string allocator nodes of past windows still in use
    std::vector<size_t> spareStringNodes_; // emptied ones, ready for the next window
    std::unordered_map<myhtml_token_node_t *, std::uint32_t> tokenRefs_;
    TextBuilder out_;
    int firstLineOwner_ = -1; // frame index of the box whose first line is being walked
    StyleSheet sheet_;
    std::vector<Frame> stack_;
    std::vector<Declaration> inlineDecls_;
    std::vector<ElementInfo> chain_; // html, body, then one per frame above the root
    std::vector<std::string_view> classPool_;
    const std::vector<ComplexSelector> *region_ = nullptr;
    bool inRegion_ = false;    // an element of the region is being walked
    bool regionFound_ = false; // the region matched an element
};

} // namespace htmltext
