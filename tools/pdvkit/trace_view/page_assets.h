// The trace page's style and script, page.css and page.js of this folder, embedded by the build
// (page_assets.cc.in).
#ifndef PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_PAGE_ASSETS_H_
#define PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_PAGE_ASSETS_H_

namespace pdvkit_cli {

extern const char kPageStyle[];
extern const char kPageScript[];

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_TRACE_VIEW_PAGE_ASSETS_H_
