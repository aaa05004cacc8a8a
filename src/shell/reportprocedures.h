#pragma once
// The report procedures that the Outputs menu runs on a report window it has
// loaded and left hidden. A report window that offers one derives from its
// interface beside ui::Form, so that the compiler checks the procedure's name
// and signature:
//
//     class Dailyreport : public ui::Form, public shell::ExpiryReportWindow {
//         ...
//         void expiryreport() override;   // the expiry report of the stock
//     };
//
// A registered window that does not implement the interface its menu item
// needs makes the item show an error instead of doing nothing.

namespace shell {

// Dailyreport: Outputs > Expiry Details.
class ExpiryReportWindow {
public:
    virtual ~ExpiryReportWindow() = default;
    virtual void expiryreport() = 0;
};

// Frmcustreport: Outputs > All Customer.
class AllCustomersReportWindow {
public:
    virtual ~AllCustomersReportWindow() = default;
    virtual void allcustreport() = 0;
};

} // namespace shell
