-- The tables the Deflate and speed benchmarks dump: "perf", 2 million rows
-- (about 127 MB of SQL), and a small rental-shop schema.
USE bench;
CREATE TABLE perf (id INT PRIMARY KEY, conta INT NOT NULL, nome VARCHAR(40),
  valor DECIMAL(12,2), criado DATETIME, situacao CHAR(1));
INSERT INTO perf SELECT seq, seq MOD 10007, CONCAT('cliente ', seq MOD 50000), (seq MOD 99991) / 7,
  '2020-01-01' + INTERVAL (seq * 37) SECOND, ELT(1 + seq MOD 4, 'A', 'B', 'C', 'D')
  FROM seq_1_to_2000000;
CREATE TABLE filme (filme_id INT PRIMARY KEY, titulo VARCHAR(128), descricao TEXT,
  ano YEAR, duracao SMALLINT, preco DECIMAL(4,2), classificacao ENUM('G','PG','PG-13','R','NC-17'),
  atualizado TIMESTAMP);
INSERT INTO filme SELECT seq, CONCAT(ELT(1 + seq MOD 7, 'ACADEMY', 'ALIEN', 'BRIDE', 'CHAMBER',
  'DINOSAUR', 'EGG', 'FLIGHT'), ' ', ELT(1 + seq MOD 5, 'DINOSAUR', 'CENTER', 'INTRIGUE', 'LIES',
  'MOTIONS')), CONCAT('A ', ELT(1 + seq MOD 4, 'Epic', 'Fateful', 'Astounding', 'Boring'),
  ' Drama of a ', ELT(1 + seq MOD 3, 'Feminist', 'Mad Scientist', 'Dentist'), ' And a ',
  ELT(1 + seq MOD 5, 'Boy', 'Car', 'Squirrel', 'Database Administrator', 'Monkey'),
  ' who must Meet a Crocodile in Ancient Japan'), 2006, 46 + seq MOD 140, 0.99 + (seq MOD 3) * 2,
  ELT(1 + seq MOD 5, 'G', 'PG', 'PG-13', 'R', 'NC-17'), '2006-02-15 05:03:42' FROM seq_1_to_1000;
CREATE TABLE cliente (cliente_id INT PRIMARY KEY, loja TINYINT, nome VARCHAR(45),
  sobrenome VARCHAR(45), email VARCHAR(50), ativo BOOL, criado DATETIME);
INSERT INTO cliente SELECT seq, 1 + seq MOD 2, ELT(1 + seq MOD 6, 'MARY', 'PATRICIA', 'LINDA',
  'BARBARA', 'ELIZABETH', 'JENNIFER'), ELT(1 + seq MOD 5, 'SMITH', 'JOHNSON', 'WILLIAMS', 'JONES',
  'BROWN'), CONCAT('cliente', seq, '@sakilacustomer.org'), seq MOD 20 <> 0,
  '2006-02-14 22:04:36' FROM seq_1_to_600;
CREATE TABLE aluguel (aluguel_id INT PRIMARY KEY, alugado DATETIME, inventario INT,
  cliente_id INT, devolvido DATETIME NULL, funcionario TINYINT, atualizado TIMESTAMP);
INSERT INTO aluguel SELECT seq, '2005-05-24 22:53:30' + INTERVAL seq * 97 SECOND, 1 + seq MOD 4581,
  1 + seq MOD 599, IF(seq MOD 100 = 0, NULL, '2005-05-26 22:04:30' + INTERVAL seq * 89 SECOND),
  1 + seq MOD 2, '2006-02-15 21:30:53' FROM seq_1_to_16044;
CREATE TABLE pagamento (pagamento_id INT PRIMARY KEY, cliente_id INT, aluguel_id INT,
  valor DECIMAL(5,2), pago DATETIME);
INSERT INTO pagamento SELECT seq, 1 + seq MOD 599, seq, 0.99 + (seq MOD 10), '2005-05-25 11:30:37'
  + INTERVAL seq * 101 SECOND FROM seq_1_to_16049;
