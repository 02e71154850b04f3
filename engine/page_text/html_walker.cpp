// The walk proper: entering and leaving elements, their style, and their text.
#include "engine/page_text/html_walker.h"

#include "engine/page_text/html_selector.h"

#include <algorithm>

namespace htmltext {

void Walker::collectStyleSheets(myhtml_tree_node_t *root)
{
    // Every <style> element of the page, in tree order, whether or not it is rendered.
    myhtml_tree_node_t *node = root;
    while (node) {
        const myhtml_tag_id_t tag = tagOf(node);
        if (tag == MyHTML_TAG_STYLE && appliesToScreen(node)) {
            std::string css;
            for (myhtml_tree_node_t *c = childOf(node); c; c = nextOf(c))
                if (tagOf(c) == MyHTML_TAG__TEXT)
                    css.append(nodeText(c));
            sheet_.AddSheet(css);
        }
        node = nextInTree(node, root, tag != MyHTML_TAG_TEMPLATE);
    }
}

bool Walker::step(myhtml_tree_node_t *root, bool streaming, bool impatient)
{
    streaming_ = streaming;
    if (stack_.empty()) {
        Frame top{};
        top.node = root;
        top.next = childOf(root);
        top.display = Display::Block;
        top.whiteSpace = WhiteSpace::Normal;
        top.transform = Transform::None;
        top.visible = true;
        top.children = Children::Normal;
        top.table = -1;
        top.transformSetAt = -1;
        top.textShown = true;
        // The page's own rules may style the document's <html> and <body> as well.
        chain_.push_back(ElementInfo{"html", {}, 0, 0});
        const Cascaded html = cascadeChain();
        chain_.push_back(ElementInfo{"body", {}, 0, 0});
        const Cascaded body = cascadeChain();
        for (const Cascaded *c : {&html, &body}) {
            if (c->set[PropVisibility])
                top.visible = c->value[PropVisibility] == std::uint8_t(Visibility::Visible);
            if (c->set[PropWhiteSpace])
                top.whiteSpace = WhiteSpace(c->value[PropWhiteSpace]);
            if (c->set[PropTransform])
                top.transform = Transform(c->value[PropTransform]);
            // A body that is not rendered has no rendered text: innerText is then the
            // body's text content, every text node as it stands.
            if (c->set[PropDisplay] && Display(c->value[PropDisplay]) == Display::None)
                textContent_ = true;
        }
        if (body.set[PropDisplay]) {
            const auto d = Display(body.value[PropDisplay]);
            top.blockifyChildren = d == Display::Flex || d == Display::InlineFlex;
        }
        top.textShown = top.visible;
        // A region of the body (or the document) is the whole page.
        if (region_) {
            bool whole = inRegion();
            if (!whole) {
                const ElementInfo bodyInfo = chain_.back();
                chain_.pop_back();
                whole = inRegion();
                chain_.push_back(bodyInfo);
            }
            if (whole) {
                regionFound_ = inRegion_ = top.regionRoot = true;
                out_.beginRegion();
            }
        }
        stack_.push_back(top);
    }
    bool blockedByRisk = false;
    if (streaming) {
        stampUnfinished();
    } else {
        // After streaming steps every walked node is gone: the top frame goes on with its
        // first remaining child; the frames below go on after their child frame.
        stack_.back().next = childOf(stack_.back().node);
    }
    while (!stack_.empty()) {
        myhtml_tree_node_t *node = streaming ? childOf(stack_.back().node) : stack_.back().next;
        if (!node) {
            if (streaming && unfinished(stack_.back().node))
                break; // the parser may still add children here
            const Frame frame = stack_.back();
            stack_.pop_back();
            if (stack_.empty())
                break;
            leave(frame);
            if (streaming)
                release(frame.node);
            else
                stack_.back().next = nextOf(frame.node);
            continue;
        }
        if (streaming && tagOf(node) == MyHTML_TAG__TEXT && !nextOf(node)
            && unfinished(stack_.back().node))
            break; // the parser may still append to this text
        if (streaming && atRisk(node) && !impatient) {
            // The parser may still move this element: wait for it, but not forever, or an
            // unclosed <font> at the top of a huge page would keep the whole page in memory
            // (then the text of what the parser moves may take the look of its old place).
            blockedByRisk = true;
            break;
        }
        if (enter(node)) {
            stack_.back().next = childOf(node);
            continue;
        }
        if (streaming)
            releaseSubtree(node);
        else
            stack_.back().next = nextOf(node);
    }
    if (streaming) {
        sweepGraveyard();
        rotateStringNodes();
    }
    return blockedByRisk;
}

bool Walker::notRendered(myhtml_tree_node_t *node)
{
    if (!streaming_ || tagOf(node) <= MyHTML_TAG__DOCTYPE || !unfinished(node))
        return false;
    const Frame &parent = stack_.back();
    Frame f{};
    f.node = node;
    f.silent = true;
    f.childrenHidden = true;
    f.visible = false;
    f.display = Display::None;
    f.whiteSpace = parent.whiteSpace;
    f.transform = parent.transform;
    f.table = -1;
    stack_.push_back(f);
    return true;
}

Cascaded Walker::cascadeChain() const
{
    Cascaded c;
    if (!sheet_.Empty())
        sheet_.Cascade(ElementChain{chain_, classPool_, !streaming_}, {}, c);
    return c;
}

bool Walker::enterForTextContent(myhtml_tree_node_t *node)
{
    const myhtml_tag_id_t tag = tagOf(node);
    const bool hidden = stack_.back().childrenHidden;
    if (tag == MyHTML_TAG__TEXT) {
        if (!hidden)
            out_.raw(nodeText(node));
        return false;
    }
    if (tag <= MyHTML_TAG__DOCTYPE)
        return false;
    if (hidden || (tag == MyHTML_TAG_TEMPLATE && nsOf(node) == MyHTML_NAMESPACE_HTML))
        return notRendered(node);
    if (!childOf(node) && !(streaming_ && unfinished(node)))
        return false;
    Frame f{};
    f.node = node;
    f.silent = true;
    f.table = -1;
    stack_.push_back(f);
    return true;
}

bool Walker::enter(myhtml_tree_node_t *node)
{
    if (textContent_)
        return enterForTextContent(node);
    const myhtml_tag_id_t tag = tagOf(node);
    Frame &parent = stack_.back();
    if (tag == MyHTML_TAG__TEXT) {
        textNode(node, parent);
        return false;
    }
    if (tag == MyHTML_TAG__COMMENT || tag == MyHTML_TAG__DOCTYPE || tag < MyHTML_TAG_FIRST_ENTRY)
        return false;
    if (parent.childrenHidden)
        return notRendered(node);
    const enum myhtml_namespace ns = nsOf(node);
    ++parent.childIndex;

    // Children of <select>, closed <details>, MathML <semantics>.
    if (parent.children == Children::OptionsOnly
        && !(ns == MyHTML_NAMESPACE_HTML && (tag == MyHTML_TAG_OPTION || tag == MyHTML_TAG_OPTGROUP)))
        return notRendered(node);
    if (parent.closedDetails) {
        if (ns == MyHTML_NAMESPACE_HTML && tag == MyHTML_TAG_SUMMARY && !parent.summarySeen)
            parent.summarySeen = true;
        else
            return notRendered(node);
    }
    if (parent.ns == 3 && parent.childIndex > 1 && tagNameIs(parent.node, "semantics"))
        return notRendered(node);

    Frame f{};
    f.node = node;
    f.whiteSpace = parent.whiteSpace;
    f.transform = parent.transform;
    f.transformSetAt = parent.transformSetAt;
    f.lang = parent.lang;
    f.visible = parent.visible;
    f.children = Children::Normal;
    f.table = -1;
    f.ns = parent.ns == 2 ? 2 : 0;

    UaStyle ua;
    bool isP = false;
    if (ns == MyHTML_NAMESPACE_HTML) {
        ua = uaStyle(tag);
        isP = tag == MyHTML_TAG_P;
        if (parent.ns == 1 || parent.ns == 2)
            f.ns = 0; // inside foreignObject
    } else if (ns == MyHTML_NAMESPACE_SVG) {
        f.ns = parent.ns == 2 ? 2 : 1;
        switch (tag) {
        case MyHTML_TAG_TEXT: case MyHTML_TAG_TEXTPATH: case MyHTML_TAG_TSPAN:
            f.ns = 2;
            break;
        case MyHTML_TAG_FOREIGNOBJECT:
            f.ns = 0;
            break;
        case MyHTML_TAG_TITLE: case MyHTML_TAG_DESC: case MyHTML_TAG_STYLE: case MyHTML_TAG_SCRIPT:
        case MyHTML_TAG_DEFS: case MyHTML_TAG_METADATA: case MyHTML_TAG_SYMBOL: case MyHTML_TAG_CLIPPATH:
        case MyHTML_TAG_MASK: case MyHTML_TAG_PATTERN: case MyHTML_TAG_MARKER: case MyHTML_TAG_FILTER:
        case MyHTML_TAG_LINEARGRADIENT: case MyHTML_TAG_RADIALGRADIENT:
            return notRendered(node);
        default:
            break;
        }
    } else if (ns == MyHTML_NAMESPACE_MATHML) {
        f.ns = 3;
        if (tag == MyHTML_TAG_ANNOTATION_XML || tagNameIs(node, "annotation"))
            return notRendered(node);
    }

    // Attributes: style, hidden, class, id, type, open.
    inlineDecls_.clear();
    ElementInfo info;
    info.classBegin = std::uint32_t(classPool_.size());
    std::string_view id;
    bool hidden = false;
    bool open = false;
    bool hiddenInput = false;
    for (myhtml_tree_attr_t *a = firstAttribute(node); a; a = nextAttribute(a)) {
        size_t klen = 0;
        const char *key = attributeKey(a, &klen);
        if (!key)
            continue;
        size_t vlen = 0;
        const char *value = nullptr;
        switch (klen) {
        case 2:
            if (equalsAscii(key, klen, "id")) {
                value = attributeValue(a, &vlen);
                if (value)
                    id = std::string_view(value, vlen);
            }
            break;
        case 4:
            if (equalsAscii(key, klen, "open")) {
                open = true;
            } else if (equalsAscii(key, klen, "lang")) {
                value = attributeValue(a, &vlen);
                f.lang = TextBuilder::languageOf(value ? std::string_view(value, vlen) : std::string_view());
            } else if (equalsAscii(key, klen, "type") && tag == MyHTML_TAG_INPUT) {
                value = attributeValue(a, &vlen);
                hiddenInput = value && equalsAsciiNoCase(std::string_view(value, vlen), "hidden");
            }
            break;
        case 5:
            if (equalsAscii(key, klen, "style")) {
                value = attributeValue(a, &vlen);
                if (value && vlen)
                    ParseDeclarations(std::string_view(value, vlen), inlineDecls_);
            } else if (equalsAscii(key, klen, "class") && (sheet_.UsesClasses() || region_) && info.classCount == 0) {
                value = attributeValue(a, &vlen);
                splitClasses(value, vlen);
                info.classCount = std::uint32_t(classPool_.size()) - info.classBegin;
            }
            break;
        case 6:
            if (equalsAscii(key, klen, "hidden") && ns == MyHTML_NAMESPACE_HTML)
                hidden = true;
            break;
        default:
            break;
        }
    }

    Display display = ua.display;
    bool contentHidden = false;
    if (ns == MyHTML_NAMESPACE_HTML) {
        if (hidden || hiddenInput || (tag == MyHTML_TAG_DIALOG && !open))
            display = Display::None;
        if (ua.setsWhiteSpace)
            f.whiteSpace = ua.whiteSpace;
    }
    // What selectors see of the element; kept while its children are walked. Without style
    // rules nothing looks at it.
    const bool chained = !sheet_.Empty() || region_;
    if (chained) {
        size_t nlen = 0;
        const char *name = myhtml_tag_name_by_id(tree_, tag, &nlen);
        info.tag = name ? std::string_view(name, nlen) : std::string_view();
        info.id = id;
        info.node = node;
        info.index = parent.childIndex;
        chain_.push_back(info);
    }
    // An element of the region counts as found even when it shows nothing.
    const bool regionStarts = region_ && !inRegion_ && inRegion();
    regionFound_ = regionFound_ || regionStarts;
    if (chained || !inlineDecls_.empty()) {
        Cascaded c;
        sheet_.Cascade(ElementChain{chain_, classPool_, !streaming_}, inlineDecls_, c);
        if (c.set[PropDisplay])
            display = Display(c.value[PropDisplay]);
        if (c.set[PropVisibility])
            f.visible = c.value[PropVisibility] == std::uint8_t(Visibility::Visible);
        if (c.set[PropWhiteSpace])
            f.whiteSpace = WhiteSpace(c.value[PropWhiteSpace]);
        if (c.set[PropTransform]) {
            f.transform = Transform(c.value[PropTransform]);
            f.transformSetAt = int(stack_.size());
        }
        // Floats and absolutely positioned boxes are blockified.
        if ((c.set[PropFloat] && c.value[PropFloat]) || (c.set[PropPosition] && c.value[PropPosition]))
            display = blockify(display);
        contentHidden = c.set[PropContentHidden] && c.value[PropContentHidden];
    }
    if (ua.hideAlways || display == Display::None || display == Display::TableColumn) {
        if (chained)
            dropInfo();
        return notRendered(node);
    }
    if (parent.blockifyChildren)
        display = blockify(display);
    if (ns == MyHTML_NAMESPACE_HTML && tag == MyHTML_TAG_BR) {
        if (f.visible && display != Display::Contents)
            out_.lineFeed();
        return chained && dropInfo();
    }

    f.hasInfo = chained;
    f.display = display;
    f.isP = isP;
    f.children = contentHidden ? Children::None : ua.children;
    f.closedDetails = ns == MyHTML_NAMESPACE_HTML && tag == MyHTML_TAG_DETAILS && !open;
    f.blockifyChildren = display == Display::InlineFlex || display == Display::Flex;
    f.skipText = f.ns == 1 || f.children == Children::OptionsOnly;

    // Open the box.
    const int parentIndex = int(stack_.size()) - 1;
    if (display == Display::TableRowGroup && (parent.display == Display::Table || parent.display == Display::InlineTable))
        f.table = parentIndex;
    if (display != Display::TableRow && display != Display::TableCell && display != Display::TableRowGroup
        && display != Display::TableCaption && display != Display::Contents) {
        // Another box in a table box stands in an anonymous cell; elsewhere it ends the run
        // of rows and cells around it.
        if (isTableBox(parent.display)) {
            if (f.visible)
                startCell(parentIndex, false);
        } else if (parent.rows || parent.anonymousRow) {
            endTableRun(parent);
        }
    }
    if (f.visible) {
        switch (display) {
        case Display::Table:
            out_.requireBreak(1);
            break;
        case Display::TableRow:
            startRow(parentIndex, false);
            break;
        case Display::TableCell:
            startCell(parentIndex, true);
            out_.formattingEdge();
            break;
        case Display::InlineBlock:
        case Display::InlineFlex:
        case Display::InlineTable:
            out_.atomicStart();
            break;
        default:
            if (isBlockLevel(display))
                out_.requireBreak(1);
            break;
        }
        // Whatever its display, a <p> has a blank line before and after.
        if (isP)
            out_.requireBreak(2);
        if (sheet_.HasPseudoRules()
            && (display == Display::Block || display == Display::TableCell || display == Display::TableCaption
                || display == Display::InlineBlock))
            beginFirstLine(int(stack_.size()));
    }
    if (regionStarts) {
        f.regionRoot = inRegion_ = true;
        out_.beginRegion();
    }
    // In a streaming step an unfinished element is kept open even without children yet.
    const bool keepOpen = streaming_ && unfinished(node);
    if (f.children == Children::None) {
        if (!keepOpen)
            return leaveNow(f);
        f.childrenHidden = true;
    }
    if (!keepOpen && !childOf(node))
        return leaveNow(f);
    f.textShown = f.visible && !f.skipText && !f.childrenHidden && f.children != Children::None && !f.closedDetails;
    stack_.push_back(f);
    return true;
}

bool Walker::tagNameIs(myhtml_tree_node_t *node, std::string_view name) const
{
    size_t len = 0;
    const char *s = myhtml_tag_name_by_id(tree_, tagOf(node), &len);
    return s && std::string_view(s, len) == name;
}

bool Walker::dropInfo()
{
    classPool_.resize(chain_.back().classBegin);
    chain_.pop_back();
    return false;
}

bool Walker::leaveNow(const Frame &f)
{
    leave(f);
    return false;
}

bool Walker::inRegion() const
{
    // A region streamed looks at no sibling but through the places the walk counts (html_region.cpp).
    const ElementChain chain{chain_, classPool_, true};
    for (const ComplexSelector &sel : *region_) {
        if (MatchesSelector(sel, chain))
            return true;
    }
    return false;
}

void Walker::leave(const Frame &f)
{
    if (f.regionRoot) {
        inRegion_ = false;
        out_.setMuted(true);
    }
    if (f.hasInfo)
        dropInfo();
    if (firstLineOwner_ == int(stack_.size())) {
        out_.endFirstLine();
        firstLineOwner_ = -1;
    }
    if (f.silent || !f.visible)
        return;
    switch (f.display) {
    case Display::TableCell:
        out_.formattingEdge();
        break;
    case Display::InlineBlock:
    case Display::InlineFlex:
    case Display::InlineTable:
        // The collapsible space after an atomic inline stays, after the <p>'s blank line.
        if (f.isP)
            out_.requireBreak(2);
        out_.atomicEnd();
        return;
    default:
        if (isBlockLevel(f.display))
            out_.requireBreak(1);
        break;
    }
    if (f.isP)
        out_.requireBreak(2);
}

void Walker::beginFirstLine(int index)
{
    const ElementChain chain{chain_, classPool_, !streaming_};
    Transform line = Transform::None;
    Transform letter = Transform::None;
    const bool hasLine = sheet_.PseudoTransform(chain, PseudoElement::FirstLine, line);
    const bool hasLetter = sheet_.PseudoTransform(chain, PseudoElement::FirstLetter, letter);
    if (!hasLine && !hasLetter)
        return;
    out_.beginFirstLine(hasLine ? &line : nullptr, hasLetter ? &letter : nullptr, lineWidth());
    firstLineOwner_ = index;
}

double Walker::lineWidth()
{
    // A block is as wide as its containing block unless it says otherwise; the window is 1280
    // pixels wide and the body has margins of 8. Paddings and other margins are left out.
    double width = 1280;
    std::vector<ElementInfo> chain;
    std::vector<Declaration> inlineDecls;
    for (size_t k = 0; k < chain_.size(); ++k) {
        chain.push_back(chain_[k]);
        inlineDecls.clear();
        if (k + 1 == chain_.size()) {
            inlineDecls = inlineDecls_;
        } else if (myhtml_tree_node_t *node = chain_[k].node) {
            for (myhtml_tree_attr_t *a = firstAttribute(node); a; a = nextAttribute(a)) {
                size_t klen = 0, vlen = 0;
                const char *key = attributeKey(a, &klen);
                const char *value = attributeValue(a, &vlen);
                if (key && value && equalsAscii(key, klen, "style"))
                    ParseDeclarations(std::string_view(value, vlen), inlineDecls);
            }
        }
        Cascaded c;
        sheet_.CascadeWidths(ElementChain{chain, classPool_, !streaming_}, inlineDecls, c);
        const double containing = width;
        if (k == 1)
            width -= 16;
        if (c.set[PropWidth])
            width = resolveWidth(c.value[PropWidth], containing);
        if (c.set[PropMaxWidth])
            width = std::min(width, resolveWidth(c.value[PropMaxWidth], containing));
    }
    return std::max(width, 0.0);
}

void Walker::startRow(int parent, bool anonymous)
{
    Frame &box = stack_[size_t(parent)];
    Frame &table = box.display == Display::TableRowGroup && box.table >= 0 ? stack_[size_t(box.table)] : box;
    // A line feed follows each row element but the last of its table.
    if (table.rows++ > 0 && table.lastRowNode)
        out_.lineFeed();
    table.lastRowNode = !anonymous;
    box.anonymousRow = anonymous;
    if (anonymous) {
        box.cells = 0;
        box.lastCellNode = false;
    }
}

void Walker::startCell(int parent, bool element)
{
    Frame &box = stack_[size_t(parent)];
    if (box.display != Display::TableRow && !box.anonymousRow)
        startRow(parent, true);
    // A tab follows each cell element but the last of its row.
    if (box.cells++ > 0 && box.lastCellNode)
        out_.tab();
    box.lastCellNode = element;
}

void Walker::textNode(myhtml_tree_node_t *node, Frame &parent)
{
    if (!parent.textShown)
        return; // a closed <details> shows its first <summary> only
    const std::string_view s = nodeText(node);
    if (s.empty())
        return;
    if (isTableBox(parent.display)) {
        // White space between the parts of a table is not rendered; other text stands in an
        // anonymous cell.
        if (allCollapsible(s))
            return;
        startCell(int(stack_.size()) - 1, false);
    } else if ((parent.rows || parent.anonymousRow) && !allCollapsible(s)) {
        endTableRun(parent);
    }
    if (parent.blockifyChildren) {
        // A run of text in a flex or grid container is an anonymous block-level item.
        if (allCollapsible(s))
            return;
        out_.requireBreak(1);
        out_.text(s, parent.whiteSpace, parent.transform, parent.lang);
        out_.requireBreak(1);
        return;
    }
    out_.text(s, parent.whiteSpace, parent.transform, parent.lang,
              out_.inFirstLine() && parent.transformSetAt > firstLineOwner_);
}

void Walker::splitClasses(const char *value, size_t len)
{
    size_t i = 0;
    while (i < len) {
        while (i < len && isAsciiWhitespace(value[i]))
            ++i;
        const size_t start = i;
        while (i < len && !isAsciiWhitespace(value[i]))
            ++i;
        if (i > start)
            classPool_.emplace_back(value + start, i - start);
    }
}

} // namespace htmltext
