#pragma once

#include "generation/textstudio/TextStudioScope.h"

namespace vorn {

// The reader's text view as Text Studio reaches it, implemented by the reader view: the runs and keep select a
// passage in it and scroll the passage into view.
class TextStudioReaderView {
 public:
  virtual ~TextStudioReaderView() = default;
  // The length of the text the view shows, in UTF-16 code units.
  virtual qint64 textLength() const = 0;
  virtual void selectRange(const TextStudioRange& range) = 0;
  virtual void scrollRangeToVisible(const TextStudioRange& range) = 0;
};

// The studio's handle on its reader: empty until the reader view attaches itself, and emptied when it detaches
// (which the view does when it goes), so the handle never outlives the view it points at. Main thread.
class TextStudioReader {
 public:
  TextStudioReaderView* textView() const { return m_view; }
  void attach(TextStudioReaderView* view) { m_view = view; }
  // Only the view that is attached detaches itself; a replaced view's late detach leaves the new one.
  void detach(TextStudioReaderView* view) {
    if (m_view == view) m_view = nullptr;
  }
  // Selects the range and scrolls it into view when a view is attached and the range fits its text; whether it did.
  bool reveal(const TextStudioRange& range) const {
    if (!m_view || !range.fits(m_view->textLength())) return false;
    m_view->selectRange(range);
    m_view->scrollRangeToVisible(range);
    return true;
  }

 private:
  TextStudioReaderView* m_view = nullptr;
};

}  // namespace vorn
