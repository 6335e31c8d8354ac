CREATE DATABASE loja;
USE loja;
SET GLOBAL event_scheduler=OFF;
CREATE TABLE cliente (id INT PRIMARY KEY AUTO_INCREMENT, nome VARCHAR(40) NOT NULL COMMENT 'nome; do cliente', nota TEXT, foto BLOB, criado DATETIME DEFAULT CURRENT_TIMESTAMP, KEY (nome)) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
CREATE TABLE `pedido;x` (id INT PRIMARY KEY, cliente INT, valor DECIMAL(10,2), `obs"` VARCHAR(20), FOREIGN KEY (cliente) REFERENCES cliente(id));
INSERT INTO cliente (nome, nota, foto) VALUES ('Ana', 'diz \'oi\'; e sai', 0x00FF27225C), ('Bob', 'linha1\nlinha2 -- não comentário', NULL), ('Çé', '/* não */ # nem isto', ''), ('Dé', 'back\\slash`', 'x');
INSERT INTO `pedido;x` VALUES (1,1,10.50,'a;b'),(2,2,0.01,NULL);
CREATE VIEW v_cliente AS SELECT id, nome FROM cliente WHERE nome <> ';';
DELIMITER //
CREATE PROCEDURE soma(IN a INT, OUT b INT) BEGIN SET b = a + 1; SELECT 'fim; do corpo'; END//
CREATE FUNCTION dobro(x INT) RETURNS INT DETERMINISTIC BEGIN RETURN x * 2; END//
CREATE TRIGGER t_ins BEFORE INSERT ON `pedido;x` FOR EACH ROW BEGIN IF NEW.valor < 0 THEN SET NEW.valor = 0; END IF; END//
CREATE EVENT limpa ON SCHEDULE EVERY 1 DAY DO BEGIN DELETE FROM `pedido;x` WHERE valor = 0; END//
DELIMITER ;
CREATE SEQUENCE seq_pedido START WITH 10 INCREMENT BY 5;
