/*
 * Builds reproducible test rows of bid items for a large proposal: row(index, priced) returns one
 * row of strings whose order matches columnNames(). Each row seeds its own Random from its index,
 * so a row depends only on its index and the priced flag and rows can be built in any order. Runs
 * of kItemsPerLot consecutive indexes form one lot, and each lot takes its product, spec, unit and
 * base price from one category, cycling through the categories. Descriptions are long, varied
 * texts built from a rotating walk through a shared phrase list.
 */
#include "large_items.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace LargeItems {

namespace {

// Indexes 0 to 499 are lot 1, 500 to 999 lot 2, and so on. The lot number also picks the category
// modulo their count, so with ten categories lot 11 reuses the first one's vocabulary.
constexpr int kItemsPerLot = 500;
// A minimum counted in UTF-8 characters, not bytes. The last phrase is appended whole, so a
// description overshoots it, plus the closing period.
constexpr std::size_t kDescriptionChars = 600;

// One lot's vocabulary. A product and a spec drawn from it join into the item name, and basePrice
// scales the item's average price.
struct Category
{
    const char *lotName;
    std::vector<const char *> products;
    std::vector<const char *> specs;
    std::vector<const char *> units;
    double basePrice;
};

// Built once, on the first call, as a function-local static. Every products, specs and units list
// here is non-empty, which Random::below needs.
const std::vector<Category> &categories()
{
    static const std::vector<Category> kCategories = {
        {"Material de expediente",
         {"Caneta esferográfica", "Lápis preto nº 2", "Papel sulfite A4", "Grampeador de mesa",
          "Clipe galvanizado", "Pasta suspensa", "Envelope pardo", "Borracha branca",
          "Fita adesiva transparente", "Cola branca", "Bloco de anotações autoadesivo",
          "Caderno universitário", "Marca-texto", "Corretivo líquido", "Perfurador de papel"},
         {"azul", "preta", "75 g/m²", "tamanho ofício", "com 100 unidades", "26/6",
          "em PVC cristal", "atóxica", "cor amarela", "capa dura", "com 200 folhas"},
         {"UN", "CX", "PCT", "RESMA", "BLOCO"},
         12.0},
        {"Material de limpeza",
         {"Detergente líquido", "Desinfetante", "Água sanitária", "Sabão em pó",
          "Saco para lixo", "Pano de chão", "Esponja dupla face", "Vassoura de pelo",
          "Rodo de borracha", "Luva de látex", "Álcool etílico 70%", "Limpador multiuso",
          "Papel higiênico", "Papel toalha interfolhado", "Sabonete líquido"},
         {"neutro", "500 ml", "5 litros", "fragrância lavanda", "100 litros", "reforçado",
          "40 cm", "tamanho M", "rolo de 300 m", "com refil", "biodegradável"},
         {"UN", "FRASCO", "GALÃO", "PCT", "FARDO", "CX"},
         9.5},
        {"Gêneros alimentícios",
         {"Arroz agulhinha tipo 1", "Feijão carioca tipo 1", "Açúcar cristal",
          "Café torrado e moído", "Óleo de soja refinado", "Leite em pó integral",
          "Macarrão espaguete", "Farinha de mandioca", "Sal refinado iodado",
          "Biscoito cream cracker", "Extrato de tomate", "Fubá mimoso", "Achocolatado em pó",
          "Margarina com sal", "Sardinha em conserva"},
         {"pacote de 5 kg", "pacote de 1 kg", "embalagem de 500 g", "lata de 900 ml",
          "a vácuo", "sem glúten", "validade mínima de 6 meses", "embalagem de 400 g",
          "fardo com 10 unidades"},
         {"PCT", "KG", "UN", "LATA", "FARDO"},
         18.0},
        {"Material hospitalar",
         {"Seringa descartável", "Agulha hipodérmica", "Luva de procedimento",
          "Máscara cirúrgica tripla", "Gaze hidrófila", "Atadura de crepe", "Esparadrapo",
          "Algodão hidrófilo", "Termômetro clínico digital", "Cateter intravenoso",
          "Equipo macrogotas", "Avental descartável", "Touca descartável",
          "Coletor de perfurocortantes", "Compressa cirúrgica"},
         {"3 ml", "25 x 7", "tamanho P", "com elástico", "estéril", "13 fios", "10 cm x 4,5 m",
          "rolo de 500 g", "calibre 22G", "gramatura 30", "capacidade de 7 litros"},
         {"UN", "CX", "PCT", "ROLO"},
         25.0},
        {"Material de informática",
         {"Mouse óptico", "Teclado ABNT2", "Cartucho de tinta", "Toner para impressora laser",
          "Pen drive", "Cabo de rede", "Monitor LED", "Estabilizador de tensão",
          "Fonte de alimentação", "Memória RAM", "Disco de estado sólido", "Webcam",
          "Fone de ouvido com microfone", "Hub USB", "Filtro de linha"},
         {"USB", "sem fio", "preto", "rendimento de 2.500 páginas", "32 GB", "categoria 6",
          "21,5 polegadas", "1000 VA", "500 W", "8 GB DDR4", "480 GB", "resolução Full HD"},
         {"UN", "CX", "ROLO"},
         120.0},
        {"Material elétrico",
         {"Lâmpada LED tubular", "Lâmpada LED bulbo", "Fio flexível", "Disjuntor monopolar",
          "Tomada padrão brasileiro", "Interruptor simples", "Fita isolante",
          "Reator eletrônico", "Luminária de sobrepor", "Cabo PP", "Quadro de distribuição",
          "Conector de emenda", "Eletroduto corrugado", "Refletor LED", "Sensor de presença"},
         {"18 W", "9 W", "2,5 mm²", "20 A", "10 A", "branco", "rolo de 20 m", "bivolt",
          "2 x 20 W", "3 x 1,5 mm²", "para 12 disjuntores", "50 W"},
         {"UN", "ROLO", "M", "CX"},
         22.0},
        {"Material de construção",
         {"Cimento Portland", "Areia média lavada", "Tijolo cerâmico", "Tinta acrílica",
          "Massa corrida", "Tubo de PVC soldável", "Joelho de PVC", "Registro de gaveta",
          "Telha de fibrocimento", "Prego com cabeça", "Argamassa colante", "Cal hidratada",
          "Vergalhão de aço", "Torneira de parede", "Caixa d'água de polietileno"},
         {"CP II-E-32", "saco de 50 kg", "8 furos", "lata de 18 litros", "25 mm", "90 graus",
          "3/4 de polegada", "6 mm", "17 x 27", "AC-II", "CA-50 10 mm", "1.000 litros"},
         {"SC", "M3", "MIL", "LATA", "UN", "BARRA", "KG"},
         35.0},
        {"Mobiliário",
         {"Cadeira giratória", "Mesa de escritório", "Armário de aço", "Arquivo de aço",
          "Estante de aço", "Cadeira fixa", "Mesa de reunião", "Gaveteiro volante",
          "Carteira escolar", "Quadro branco", "Longarina", "Balcão de atendimento",
          "Mesa para computador", "Roupeiro de aço", "Poltrona de espera"},
         {"com braços", "em MDF", "duas portas", "quatro gavetas", "seis prateleiras",
          "estofada", "oval", "com chave", "conjunto aluno", "120 x 90 cm", "três lugares",
          "16 portas"},
         {"UN", "CONJ"},
         480.0},
        {"Uniformes e EPI",
         {"Camiseta de malha", "Calça em brim", "Jaleco", "Bota de segurança",
          "Capacete de segurança", "Óculos de proteção", "Protetor auricular",
          "Luva de vaqueta", "Colete refletivo", "Capa de chuva", "Avental de PVC",
          "Boné com aba", "Protetor solar", "Máscara PFF2", "Cinto de segurança"},
         {"manga curta", "tamanho G", "em gabardine", "com biqueira", "classe B", "incolor",
          "tipo plug", "cano longo", "laranja", "em PVC forrado", "FPS 50", "tipo paraquedista"},
         {"UN", "PAR", "CX"},
         45.0},
        {"Material esportivo",
         {"Bola de futebol de campo", "Bola de voleibol", "Bola de basquete", "Rede de voleibol",
          "Cone de treinamento", "Colchonete", "Corda de pular", "Apito profissional",
          "Jogo de camisas", "Bomba de ar", "Tabuleiro de xadrez", "Bambolê",
          "Raquete de tênis de mesa", "Peteca", "Cronômetro digital"},
         {"oficial", "matrizada", "tamanho 7", "com antena", "23 cm", "densidade 28",
          "em nylon", "com cordão", "com 20 peças", "dupla ação", "oficial em madeira"},
         {"UN", "JOGO", "PAR"},
         60.0},
    };
    return kCategories;
}

// description draws a step below size() - 1, so this list must keep at least two phrases to avoid
// a modulo by zero.
const std::vector<const char *> &phrases()
{
    static const std::vector<const char *> kPhrases = {
        "produto novo, de primeira qualidade e de primeiro uso",
        "embalagem original do fabricante, lacrada e com identificação do produto",
        "rótulo com marca, lote, data de fabricação e prazo de validade",
        "em conformidade com as normas técnicas da ABNT aplicáveis",
        "com registro ou notificação no órgão sanitário competente quando exigido",
        "garantia mínima de doze meses contra defeitos de fabricação",
        "entrega parcelada conforme a necessidade das secretarias requisitantes",
        "prazo de validade não inferior a setenta e cinco por cento do total na entrega",
        "acabamento uniforme, sem rebarbas, manchas ou imperfeições",
        "material resistente ao uso contínuo em ambiente de repartição pública",
        "dimensões e tolerâncias conforme o termo de referência",
        "amostra a ser apresentada em até cinco dias úteis após a solicitação",
        "transporte e descarga por conta da contratada no almoxarifado central",
        "o produto deverá ser substituído sem ônus quando recusado na conferência",
        "manual de instruções em língua portuguesa quando aplicável",
        "certificação do INMETRO quando o produto estiver sujeito a ela",
        "cor e modelo a confirmar com o setor requisitante antes da entrega",
        "embalagem secundária em caixa de papelão resistente ao empilhamento",
    };
    return kPhrases;
}

// splitmix64: small, fast and the same on every platform.
std::uint64_t mix(std::uint64_t x)
{
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

class Random
{
public:
    // The seed is scaled and offset before mixing. The same seed always yields the same sequence
    // on any platform.
    explicit Random(int seed) : m_state(mix(std::uint64_t(seed) * 7919u + 17u)) {}
    // Each call mixes the previous state again and returns the new state, which is also the draw.
    std::uint64_t next() { return m_state = mix(m_state); }
    // Returns 0 to n - 1. n must not be zero.
    int below(std::size_t n) { return int(next() % n); }
    // The top 53 bits divided by 2^53 give a double in [0, 1) that is exactly representable.
    double unit() { return double(next() >> 11) / double(1ull << 53); }

private:
    std::uint64_t m_state;
};

// Two decimals, for example 12.5 becomes "12.50". The decimal separator follows the C locale in
// effect.
std::string money(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

// The width comes from the argument through "*". For example (100007, 8) gives "00100007". A value
// wider than width is printed in full, not cut.
std::string zeroPadded(int value, int width)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
    return buffer;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "ção" counts 3 although
// it takes 5 bytes.
std::size_t characters(const std::string &utf8)
{
    std::size_t count = 0;
    for (unsigned char c : utf8)
        count += (c & 0xC0) != 0x80;
    return count;
}

// Returns the name, a colon and comma-separated phrases until kDescriptionChars is reached. It
// consumes two draws of random.
std::string description(const std::string &name, Random &random)
{
    const auto &list = phrases();
    std::string text = name + ": ";
    // A rotating start keeps neighbouring descriptions different.
    std::size_t at = std::size_t(random.below(list.size()));
    // The step lies between 1 and size() - 1, so consecutive phrases always differ.
    const std::size_t step = 1 + std::size_t(random.below(list.size() - 1));
    bool first = true;
    // The length is checked before each phrase, so the text always crosses the limit. Long
    // descriptions repeat phrases.
    while (characters(text) < kDescriptionChars) {
        if (!first)
            text += ", ";
        first = false;
        text += list[at % list.size()];
        at += step;
        // A position that lands on a multiple of the size is moved one on, which shifts the cycle.
        // With 18 phrases, start 0 and step 6, the order is 0, 6, 12, then 18 is bumped to 19,
        // giving 1, 7, 13.
        if (at % list.size() == 0)
            ++at;
    }
    return text + ".";
}

} // namespace

// Twenty-eight names, in the same order as the values row() returns. The two lists must change
// together.
const std::vector<std::string> &columnNames()
{
    static const std::vector<std::string> kNames = {
        "codigo_emp", "codigo_fil", "codigo_licit", "codigo_prod_serv", "codigo_licititem",
        "quantidade", "vlr_unitario", "vlr_medio", "nome_prod_serv", "descricao_prod_serv",
        "nome_tipo", "nome_modalidade", "data_processo", "numero_ano_processo", "unidade",
        "item", "valor_total", "email_cliente", "nome_cliente", "codigo_lote", "nome_lote",
        "forma_julgamento", "cnpj_orgao", "inscricao_estad_g", "data_entrega_proposta",
        "str_ref_version", "licitacao_percentual", "objeto_licit",
    };
    return kNames;
}

// index should be non-negative. Its lot is index / kItemsPerLot, and its item number is index + 1.
std::vector<std::string> row(int index, bool priced)
{
    // The draws below happen in a fixed order. Adding, removing or reordering a draw changes the
    // text of every generated row.
    Random random(index);
    const auto &cats = categories();
    const int lot = index / kItemsPerLot;
    const Category &category = cats[std::size_t(lot) % cats.size()];

    std::string name = category.products[std::size_t(random.below(category.products.size()))];
    name += ' ';
    name += category.specs[std::size_t(random.below(category.specs.size()))];
    const std::string unit = category.units[std::size_t(random.below(category.units.size()))];
    // a = below(20) and b = below(25) give 1 + a * (1 + b), a range of 1 to 476. For example a = 3
    // and b = 4 give 16, and a = 0 always gives 1.
    const int quantity = 1 + random.below(20) * (1 + random.below(25));
    // The base price times a factor in [0.3, 2.8), rounded to cents. For a base of 12.0 that is
    // 3.60 up to just under 33.60.
    const double average = std::round(category.basePrice * (0.3 + 2.5 * random.unit()) * 100) / 100;

    std::string unitPrice;
    std::string total;
    // Only even indexes of a priced set get a unit price and a total. The other rows leave both
    // columns as empty strings. This draw comes before description's, so for even indexes the
    // random state that reaches description, and with it the text, differs between priced and
    // unpriced sets.
    if (priced && index % 2 == 0) {
        // The unit price is 80% up to just under 105% of the average, rounded to cents. The total
        // is that rounded price times the quantity, rounded to cents again.
        const double price = std::round(average * (0.8 + 0.25 * random.unit()) * 100) / 100;
        unitPrice = money(price);
        total = money(std::round(price * quantity * 100) / 100);
    }
    const std::string text = description(name, random);

    // The codes derive from the index. For example index 500 gives product code "00100500", bid
    // item code "00000501", item "501" and lot code "002". Every column not built from the index
    // or the draws holds the same constant in each row.
    return {
        "001",
        "001",
        "00112026",
        zeroPadded(100000 + index, 8),
        zeroPadded(index + 1, 8),
        std::to_string(quantity),
        unitPrice,
        money(average),
        name,
        text,
        "Material",
        "Pregão Eletrônico",
        "09/03/2026",
        "112/2026",
        unit,
        std::to_string(index + 1),
        total,
        "compras@santaaurora.example.gov.br",
        "Prefeitura Municipal de Santa Aurora do Norte",
        zeroPadded(lot + 1, 3),
        category.lotName,
        "Menor preço por item",
        "46523171000104",
        "ISENTO",
        "27/03/2026",
        "29",
        "N",
        "Registro de preços para eventual aquisição de materiais de consumo e permanentes "
        "destinados às secretarias municipais de Santa Aurora do Norte, pelo período de "
        "doze meses, conforme especificações, quantidades e condições do Termo de Referência "
        "e demais anexos do edital.",
    };
}

} // namespace LargeItems
