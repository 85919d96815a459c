// Table cells loaded from nibs named after their class.
//
// Each cell class that uses these has a nib registered under its class name (kit/ui/nib.h) that
// builds one cell of that class. The cell's reuse identifier is its class name too.
//
//     auto cell = dequeOrCreateInTable<JGPSettingTableViewCell>(*tableView);
//
// A nib that holds no cell of the asked class is a broken resource: loading it throws
// WrongNibFormat, the one exception of the app, which nothing catches.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "kit/ui/nib.h"
#include "kit/ui/table_view.h"
#include "ui/AdditionClassName.h"

// Thrown when a cell nib has no top-level object of the cell's class.
class WrongNibFormat : public std::runtime_error {
  public:
    static constexpr const char* kName = "WrongNibFormat";

    WrongNibFormat(const std::string& nibName, const std::string& className);

    const char* name() const { return kName; }
    // "Nib for '<nib>' must contain one TableViewCell, and its class must be '<class>'".
    const std::string& reason() const { return reason_; }

  private:
    std::string reason_;
};

// The reuse identifier and the nib name of a cell class: both its class name.
template <class Cell>
std::string cellID() {
    return classNameOf<Cell>();
}
template <class Cell>
std::string nibName() {
    return classNameOf<Cell>();
}

// Builds the nib `nib` and answers its first top-level object that is a `Cell` (or a subclass),
// with its reuse identifier set to `identifier`. Throws WrongNibFormat when there is none (also
// when no nib is registered under the name).
template <class Cell>
std::shared_ptr<Cell> loadCellOfType(const std::string& nib, const std::string& identifier) {
    const kit::NibRegistry::Result loaded = kit::NibRegistry::shared().load(nib);
    for (const auto& object : loaded.objects) {
        if (auto cell = std::dynamic_pointer_cast<Cell>(object)) {
            cell->setReuseIdentifier(identifier);
            return cell;
        }
    }
    throw WrongNibFormat(nib, classNameOf<Cell>());
}

// The table's reusable cell for `identifier` when it has one of the class, else a new one from
// the nib.
template <class Cell>
std::shared_ptr<Cell> dequeOrCreateInTable(kit::TableView& table, const std::string& nib,
                                           const std::string& identifier) {
    if (auto reused =
            std::dynamic_pointer_cast<Cell>(table.dequeueReusableCellWithIdentifier(identifier))) {
        return reused;
    }
    return loadCellOfType<Cell>(nib, identifier);
}

// The same with the class's own nib and identifier.
template <class Cell>
std::shared_ptr<Cell> dequeOrCreateInTable(kit::TableView& table) {
    return dequeOrCreateInTable<Cell>(table, nibName<Cell>(), cellID<Cell>());
}
