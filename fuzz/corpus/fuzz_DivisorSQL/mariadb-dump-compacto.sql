/*M!999999\- enable the sandbox mode */ 
CREATE SEQUENCE `seq_pedido` start with 10 minvalue 1 maxvalue 9223372036854775806 increment by 5 cache 1000 nocycle ENGINE=InnoDB;
DO SETVAL(`seq_pedido`, 10, 0);
/*!40101 SET @saved_cs_client     = @@character_set_client */;
/*!40101 SET character_set_client = utf8mb4 */;
CREATE TABLE `cliente` (
  `id` int(11) NOT NULL,
  `nome` varchar(40) NOT NULL COMMENT 'nome; do cliente',
  `nota` text DEFAULT NULL,
  `foto` blob DEFAULT NULL,
  `criado` datetime DEFAULT current_timestamp(),
  PRIMARY KEY (`id`),
  KEY `nome` (`nome`)
);
/*!40101 SET character_set_client = @saved_cs_client */;
INSERT INTO `cliente` VALUES (1,'Ana','diz \'oi\'; e sai','\0�\'\"\\','2026-12-16 11:23:21');
INSERT INTO `cliente` VALUES (2,'Bob','linha1\nlinha2 -- não comentário',NULL,'2026-12-16 11:23:21');
INSERT INTO `cliente` VALUES (3,'Çé','/* não */ # nem isto','','2026-12-16 11:23:21');
INSERT INTO `cliente` VALUES (4,'Dé','back\\slash`','x','2026-12-16 11:23:21');
/*!40101 SET @saved_cs_client     = @@character_set_client */;
/*!40101 SET character_set_client = utf8mb4 */;
CREATE TABLE `pedido;x` (
  `id` int(11) NOT NULL,
  `cliente` int(11) DEFAULT NULL,
  `valor` decimal(10,2) DEFAULT NULL,
  `obs"` varchar(20) DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `cliente` (`cliente`),
  CONSTRAINT `pedido;x_ibfk_1` FOREIGN KEY (`cliente`) REFERENCES `cliente` (`id`)
);
/*!40101 SET character_set_client = @saved_cs_client */;
INSERT INTO `pedido;x` VALUES (1,1,10.50,'a;b');
INSERT INTO `pedido;x` VALUES (2,2,0.01,NULL);
/*!50003 SET @saved_cs_client      = @@character_set_client */ ;
/*!50003 SET @saved_cs_results     = @@character_set_results */ ;
/*!50003 SET @saved_col_connection = @@collation_connection */ ;
/*!50003 SET character_set_client  = utf8mb3 */ ;
/*!50003 SET character_set_results = utf8mb3 */ ;
/*!50003 SET collation_connection  = utf8mb3_general_ci */ ;
/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;
/*!50003 SET sql_mode              = 'STRICT_TRANS_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_AUTO_CREATE_USER,NO_ENGINE_SUBSTITUTION' */ ;
DELIMITER ;;
/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER t_ins BEFORE INSERT ON `pedido;x` FOR EACH ROW BEGIN IF NEW.valor < 0 THEN SET NEW.valor = 0; END IF; END 
*/;;
DELIMITER ;
/*!50003 SET sql_mode              = @saved_sql_mode */ ;
/*!50003 SET character_set_client  = @saved_cs_client */ ;
/*!50003 SET character_set_results = @saved_cs_results */ ;
/*!50003 SET collation_connection  = @saved_col_connection */ ;
SET @saved_cs_client     = @@character_set_client;
SET character_set_client = utf8mb4;
/*!50001 CREATE VIEW `v_cliente` AS SELECT
 NULL AS `id`,
 NULL AS `nome` */;
SET character_set_client = @saved_cs_client;
/*!50001 DROP VIEW IF EXISTS `v_cliente`*/;
/*!50001 SET @saved_cs_client          = @@character_set_client */;
/*!50001 SET @saved_cs_results         = @@character_set_results */;
/*!50001 SET @saved_col_connection     = @@collation_connection */;
/*!50001 SET character_set_client      = utf8mb3 */;
/*!50001 SET character_set_results     = utf8mb3 */;
/*!50001 SET collation_connection      = utf8mb3_general_ci */;
/*!50001 CREATE ALGORITHM=UNDEFINED */
/*!50013 DEFINER=`root`@`localhost` SQL SECURITY DEFINER */
/*!50001 VIEW `v_cliente` AS select `cliente`.`id` AS `id`,`cliente`.`nome` AS `nome` from `cliente` where `cliente`.`nome` <> ';' */;
/*!50001 SET character_set_client      = @saved_cs_client */;
/*!50001 SET character_set_results     = @saved_cs_results */;
/*!50001 SET collation_connection      = @saved_col_connection */;
