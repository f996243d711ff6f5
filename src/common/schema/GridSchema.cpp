// The flexible grid's work table: the installation's procedures lay a
// document line's colours and sizes out here and read the typed line back,
// so every installation needs it before any of its procedures runs.

#include "common/schema/SchemaCatalogue.h"

// Registers a single data step that creates the grid's one table.
void addGridSchema(SchemaCatalogue &catalogue)
{
    catalogue.add({SchemaRole::Data, 12, QStringLiteral("grade flexível"), [](SchemaWriter &w) {
                       TableSpec grid(QStringLiteral("GRADE_FLEXIVEL"));
                       grid.numeric(QStringLiteral("FORMULARIO_ORIGEM"), 6, 0).notNull()
                           .numeric(QStringLiteral("TAB_MASTER_ORIGEM"), 6, 0).notNull()
                           .numeric(QStringLiteral("REG_MASTER_ORIGEM"), 15, 0).notNull()
                           .numeric(QStringLiteral("PRE_PRODUTO"), 15, 0).notNull()
                           .longText(QStringLiteral("DESCRICAO"))
                           .text(QStringLiteral("COR"), 20).notNull()
                           .text(QStringLiteral("TIPO"), 20);
                       for (int line = 1; line <= 6; ++line)
                           grid.text(QStringLiteral("TITULO_%1").arg(line, 2, 10, QLatin1Char('0')), 40);
                       // Seven lines of fifteen columns give 105 cells, named LINHA_01_01 through
                       // LINHA_07_15.
                       for (int line = 1; line <= 7; ++line) {
                           for (int column = 1; column <= 15; ++column) {
                               const QString name = QStringLiteral("LINHA_%1_%2")
                                                        .arg(line, 2, 10, QLatin1Char('0'))
                                                        .arg(column, 2, 10, QLatin1Char('0'));
                               if (line == 1)
                                   grid.text(name, 5);
                               else
                                   grid.numeric(name, 15, 3);
                           }
                       }
                       // COR is part of the key, so one product on one origin record gets one row
                       // per colour.
                       grid.primaryKey({QStringLiteral("FORMULARIO_ORIGEM"), QStringLiteral("TAB_MASTER_ORIGEM"),
                                        QStringLiteral("REG_MASTER_ORIGEM"), QStringLiteral("PRE_PRODUTO"),
                                        QStringLiteral("COR")});
                       w.createTable(grid);
                   }});
}
