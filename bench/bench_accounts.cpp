// The look-ups of the accounts windows on ten years of a busy hospital
// pharmacy: the suppliers and the bills still owing that the payment voucher
// lists, the customers and invoices the receipt voucher offers, an invoice's
// balance, and the money receipt's F1 list of every invoice number.
//
//   bench_accounts [--db=PATH] [google benchmark flags]
//
// Read only: the database is generated once (under a minute) and reused.

#include "accounts/accountscore.h"
#include "benchmain.h"
#include "data/db.h"
#include "platform/longlist.h"
#include "shell/application.h"

#include <QApplication>
#include <QComboBox>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

QString g_supplier;  // the supplier with the most bills
QString g_customer;  // the customer with the most invoices
QString g_custype;
QString g_invoice;   // one of that customer's invoices

void BM_BillSuppliers(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(accounts::billSuppliers(true));
}

void BM_BillsOwing(benchmark::State &state)
{
    qsizetype n = 0;
    for (auto _ : state) {
        bool any = false;
        n = accounts::billsOwing(g_supplier, &any).size();
    }
    state.counters["bills"] = double(n);
}

void BM_CustomersOwing(benchmark::State &state)
{
    qsizetype n = 0;
    for (auto _ : state)
        n = accounts::customersOwing(g_custype).size();
    state.counters["customers"] = double(n);
}

void BM_InvoicesOf(benchmark::State &state)
{
    qsizetype n = 0;
    for (auto _ : state)
        n = accounts::invoicesOf(g_customer, g_custype).size();
    state.counters["invoices"] = double(n);
}

void BM_InvoiceBalance(benchmark::State &state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(accounts::invoiceBalance(g_invoice, accounts::ReceiptRule::MoneyReceipt));
}

// The money receipt's F1: every invoice number into the invoice box, newest first.
void fillInvoiceList(QComboBox &box) { ui::insertIntoLongList(&box, accounts::seriesNumbers()); }

void BM_InvoiceListF1(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state) {
        QComboBox box;
        fillInvoiceList(box);
        n = box.count();
    }
    state.counters["invoices"] = double(n);
}

} // namespace

int main(int argc, char **argv)
{
    benchgen::CommandLine line(argc, argv);
    shell::Application app(line.count, line.args.data());

    const benchgen::Summary s = benchgen::ensureDatabase(line.path);
    std::printf("Database %s (%s in %.1f s)\n", qPrintable(line.path), s.reused ? "reused" : "generated", s.seconds);
    std::printf("  suppliers %lld, customers %lld, purchase bills %lld, invoices %lld\n\n", s.suppliers, s.customers,
                s.purchaseBills, s.invoices);
    db::openMainConnection(line.path);
    g_supplier = db::scalar("select supname from purmain group by supname order by count(*) desc limit 1").toString();
    QSqlQuery q = db::exec("select cusname, custype from salemain group by cusname, custype order by count(*) desc limit 1");
    if (q.next()) {
        g_customer = q.value(0).toString();
        g_custype = q.value(1).toString();
    }
    g_invoice = db::scalar("select seriesno from salemain where cusname = ? order by invno desc limit 1", {g_customer})
                    .toString();

    benchmark::RegisterBenchmark("billSuppliers (payment voucher opens)", BM_BillSuppliers)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("billsOwing (supplier chosen)", BM_BillsOwing)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("customersOwing (type chosen)", BM_CustomersOwing)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("invoicesOf (customer chosen)", BM_InvoicesOf)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("invoiceBalance", BM_InvoiceBalance)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("invoice list on F1 (money receipt)", BM_InvoiceListF1)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
    benchgen::runBenchmarks(line);
    db::closeMainConnection();
    return 0;
}
